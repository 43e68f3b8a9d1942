// The Select Skin dialog: "Default" and the skin files of the system folder,
// a preview of the chosen skin's frame, OK reskins the main window, every
// existing panel of the box's family and the album; Cancel changes nothing.
#pragma once

#include "platform/skin.h"

#include <QDialog>

#include <string>
#include <vector>

class IPanelHost;
class QComboBox;
class QGroupBox;

// The dialog's logic without its widgets.
class SkinChoice {
public:
    // Reads SHELL_FILE and lists "Default" plus every SkinDLL_*.rcc of the
    // system folder (by name); the current skin's entry is selected.
    SkinChoice();

    const std::vector<std::string>& Entries() const { return m_entries; }
    int Selected() const { return m_index; }
    const std::string& CurrentName() const { return m_current; }
    // Selects an entry and loads its preview; a skin that will not load
    // keeps the previous preview.
    void Select(int index);
    const QImage& Preview() const { return m_preview; }
    // OK: the main window, the panels of the family TunerStyle names (read
    // afresh), SHELL_FILE, then the album.
    void Apply(IPanelHost& host);

private:
    std::vector<std::string> m_entries;
    std::string m_current;
    int m_index = 0;
    QImage m_preview;
};

class CSelectSkinDlg : public QDialog {
public:
    CSelectSkinDlg(IPanelHost& host, QWidget* parent);

    SkinChoice& Choice() { return m_choice; }
    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IPanelHost& m_host;
    SkinChoice m_choice;
    QComboBox* m_list;
    QGroupBox* m_previewBox;
};
