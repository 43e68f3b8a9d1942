// The Video Standard Setup dialog: the standard of the composite and the
// S-video input.
#pragma once

#include <QDialog>

#include "tv/channels/video_standard_choice.h"

class ITunerHost;
class QComboBox;

class CVideoStandardDlg : public QDialog {
    Q_OBJECT
public:
    // Lists 1085 (composite) and 1086 (S-video) are object names.
    explicit CVideoStandardDlg(ITunerHost* host, QWidget* parent = nullptr);

    void OnOK();

private:
    ITunerHost* m_host;
    VideoStandardChoice m_choice;
    QComboBox* m_composite;
    QComboBox* m_sVideo;
};
