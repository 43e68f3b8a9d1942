// The Channel Setup dialog, its channel list, the in-place name editor and
// the Channel Group dialog.
#pragma once

#include <QDialog>
#include <QTreeWidget>
#include <string>

#include "tv/channels/channel_setup_logic.h"

class CTVTuner;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The dialogs the Channel Setup opens. The channel folder's own ones have
// defaults; the viewer fills in the rest and the dialog-open flag and
// channel display of IChannelSetupHost.
class ChannelSetupOpeners : public IChannelSetupHost {
public:
    virtual void RunAllChannelScan(CTVTuner& tuner, QWidget* parent);
    virtual void RunRemapping(CTVTuner& tuner, QWidget* parent);
    virtual void RunVideoStandardSetup(CTVTuner& tuner, QWidget* parent);
    // Each of these applies what its dialog changed (buffer size and video
    // standard, picture, skin, the snapshot settings).
    virtual void RunVideoBufferSetup(QWidget* parent) = 0;
    virtual void RunColorAdjust(QWidget* parent) = 0;
    virtual void RunSelectSkin(QWidget* parent) = 0;
    virtual void RunImageSequenceCapture(QWidget* parent) = 0;
};

// The channels as rows of number, lock and name; mouse and keys become the
// four requests below (row = channel - 1).
class CChannelListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CChannelListCtrl(QWidget* parent = nullptr);

    void Fill(const std::vector<ChannelSetupRow>& rows);
    void ShowRow(const ChannelSetupRow& row);
    void SelectRow(int row);

signals:
    // fromKeyboard: an arrow moved the focus.
    void Tune(int row, bool fromKeyboard);
    // at: the screen point of the name cell's top-left corner.
    void Rename(int row, QPoint at);
    void ToggleGroup(int row);
    void Lock(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int RowAt(QPoint pos) const;
    int m_nColumnHit = -1;
};

// The name editor laid over the name cell.
class CInPlaceEditDlg : public QDialog {
    Q_OBJECT
public:
    CInPlaceEditDlg(QPoint at, const std::string& name, QWidget* parent = nullptr);
    std::string Text() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_edit;
    bool m_bEscaped = false;
    bool m_bEnded = false;
};

class CChannelGroupDlg : public QDialog {
    Q_OBJECT
public:
    // renameIndex: the group being renamed, -1 for a new one.
    CChannelGroupDlg(const ChannelSetupLogic& logic, int renameIndex, const std::string& name, int source,
                     QWidget* parent = nullptr);

    void OnOK();
    std::string Name() const;
    int Source() const;

private:
    const ChannelSetupLogic& m_logic;
    int m_nRenameIndex;
    QRadioButton* m_air;
    QRadioButton* m_cable;
    QLineEdit* m_name;
};

class CChannelSetupDlg : public QDialog {
    Q_OBJECT
public:
    CChannelSetupDlg(CTVTuner& tuner, ChannelSetupOpeners& openers, QWidget* parent = nullptr);
    ~CChannelSetupDlg() override;

    // Opens the Channel LockOut dialog; tests replace it.
    void SetLockEditor(ChannelSetupLogic::LockEditor editor);
    ChannelSetupLogic& Logic() { return m_logic; }
    CChannelListCtrl* List() const { return m_list; }

    void OnChListTune(int row, bool fromKeyboard);
    void OnChListRename(int row, QPoint at);
    void OnChListToggleGroup(int row);
    void OnChListLock(int row);
    void OnSelChangeGroup(int index);
    void OnScan();
    void OnInsertGroup();
    void OnDeleteGroup();
    void OnRenameGroup();
    void OnFineTune(int action);
    void OnExit();

    void done(int result) override;

private:
    QGroupBox* CreateGroupBox();
    QGroupBox* CreateFineTuneBox();
    QGroupBox* CreateStandardBox();
    QWidget* CreateSetupButtons();
    void FillGroups();
    void Refill(bool select);
    void ShowValues();
    void EnableControls(bool on);

    CTVTuner& m_tuner;
    ChannelSetupOpeners& m_openers;
    ChannelSetupLogic m_logic;
    ChannelSetupLogic::LockEditor m_lockEditor;
    bool m_bExit = false;
    bool m_bClosed = false;
    CChannelListCtrl* m_list = nullptr;
    QComboBox* m_group = nullptr;
    QPushButton* m_scan = nullptr;
    QPushButton* m_remap = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_rename = nullptr;
    QLabel* m_fineText = nullptr;
    QScrollBar* m_fine = nullptr;
    QGroupBox* m_standardBox = nullptr;
    QRadioButton* m_pal = nullptr;
    QRadioButton* m_secam = nullptr;
    QPushButton* m_allScan = nullptr;
    QPushButton* m_standard = nullptr;
    QPushButton* m_buffer = nullptr;
    QPushButton* m_color = nullptr;
    QPushButton* m_frame = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_sequence = nullptr;
};
