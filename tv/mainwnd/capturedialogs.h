// The two dialogs in which the user edits the capture settings: the Capture
// Dialog (file, time limit, sound) and the Capture Setup dialog (colour
// format and size) that opens from it. Both edit g_CaptureSettings in place.
// Controls carry their historic ids as object names.
#pragma once

#include "tv/mainwnd/capturesettings.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the size list offers for a colour format (176x144 only uncompressed),
// and which entry a stored VideoSize selects.
struct CaptureSizeChoice {
    const char* label;
    int videoSize;
};
std::vector<CaptureSizeChoice> CaptureSizeChoices(int colorFormat);
int CaptureSizeIndex(int colorFormat, int videoSize);

class CCaptureSetupDlg : public QDialog {
public:
    // `rebuildLayout` runs after OK changed the format or the size: the main
    // window rebuilds its recording layout and re-applies input and standard.
    explicit CCaptureSetupDlg(std::function<void()> rebuildLayout = {}, QWidget* parent = nullptr);

    void OnColorChanged(int index);
    void OnSizeChanged(int index);
    void OnOK();

private:
    void RefreshSizeList();

    std::function<void()> m_rebuildLayout;
    int m_nColorAtOpen;
    int m_nSizeAtOpen;
    QComboBox* m_color;
    QComboBox* m_size;
};

class CCaptureDlg : public QDialog {
public:
    // Chooses a file to record to; empty when the user cancelled.
    using FileChooser = std::function<std::string(QWidget* owner)>;

    // Loads g_CaptureSettings afresh (hasAudioDevice from the capture graph).
    explicit CCaptureDlg(bool hasAudioDevice, std::function<void()> rebuildLayout = {}, QWidget* parent = nullptr);
    ~CCaptureDlg() override;

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Runs the Capture Setup dialog modally; replaceable so tests need no
    // nested loop.
    void SetSetupRunner(std::function<void(CCaptureDlg&)> runner) { m_runSetup = std::move(runner); }

    void OnEnableTime();
    void OnEnableAudio();
    void OnQualityChanged(int index);
    void OnAutoFileName();
    void OnSetFile();
    void OnCaptureSetup();
    // Takes the time limit; an out-of-range value keeps the dialog open.
    void OnOK();
    void OnCancel();
    void done(int result) override;

private:
    void AddFileRows(QVBoxLayout& layout);
    void AddTimeRows(QVBoxLayout& layout);
    void AddSoundRows(QVBoxLayout& layout);
    void AddButtons(QVBoxLayout& layout);
    // The loaded settings into the controls.
    void ShowSettings();
    void UpdateSoundControls();

    std::function<void()> m_rebuildLayout;
    FileChooser m_chooseFile;
    std::function<void(CCaptureDlg&)> m_runSetup;
    bool m_bSave = true;
    bool m_bClosed = false;
    int m_nTimeLimit;
    QLineEdit* m_fileName;
    QCheckBox* m_autoName;
    QPushButton* m_setFile;
    QCheckBox* m_enableTime;
    QLineEdit* m_timeLimit;
    QCheckBox* m_enableAudio;
    QComboBox* m_quality;
};
