#pragma once

#include "album/albumsession.h"
#include "album/core/save_as_options.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace quil::album {

// Save As: writes the album's focused picture in another format, depth and
// size. The choices live in SizeForm and the save in AlbumSession.
class SaveAsDlg : public QDialog {
public:
    SaveAsDlg(AlbumSession& session, QWidget* parent = nullptr);

    // The texts the dialog shows, for tests.
    QString FileName() const;
    QString OriginalSizeText() const;
    QString NewSizeText() const;

private:
    ImageFormat Format() const;
    void CreateFileRows(QGridLayout& grid, int& row);
    void CreateSizeRows(QGridLayout& grid, int& row);
    void CreateButtons(QGridLayout& grid, int row);
    void ConnectSizeControls();
    void LoadPicture();
    void FormatChanged();
    void Browse();
    void ChoiceChanged();
    void ShowValues();
    void ShowCustomLabel();
    void CheckTyped(QLineEdit* edit, int stored);
    void LeaveEdit(bool width);
    void Save();

    AlbumSession& m_session;
    std::string m_source;
    bool m_loaded = false;
    SizeForm m_form;
    QComboBox* m_format;
    QComboBox* m_depth;
    QLineEdit* m_name;
    QLabel* m_original;
    QLabel* m_newSize;
    QButtonGroup* m_choice;
    QComboBox* m_sizes;
    QCheckBox* m_keep;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QComboBox* m_unit;
    QLabel* m_preview;
};

}  // namespace quil::album
