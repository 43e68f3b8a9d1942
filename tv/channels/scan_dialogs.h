// The All Channels Scan and the Auto Scan dialogs.
#pragma once

#include <QDialog>
#include <memory>

class CTVTuner;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

inline constexpr int kAutoScanAirLast = 69;
inline constexpr int kAutoScanCableLast = 125;

class CAllChannelScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAllChannelScanDlg(CTVTuner& tuner, QWidget* parent = nullptr);
    ~CAllChannelScanDlg() override;

    // The sweep; runs from the dialog's one-second timer.
    void OnTimer();
    // "Stop": the sweep ends after the step in hand.
    void OnOK();
    bool IsSweeping() const { return m_nState == 1; }
    int LastTunedChannel() const { return m_nLastChannel; }

protected:
    void reject() override;

private:
    CTVTuner& m_tuner;
    int m_nState = 0;
    int m_nLastChannel = 0;
    bool m_bStarted = false;
    QProgressBar* m_progress;
    QLabel* m_text;
    std::shared_ptr<bool> m_alive;
};

class CAutoScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAutoScanDlg(CTVTuner& tuner, QWidget* parent = nullptr);
    ~CAutoScanDlg() override;

    void OnScan();
    void OnExit();
    bool IsRunning() const { return m_bRunning != 0; }
    QRadioButton* AirRadio() const { return m_air; }
    QRadioButton* CableRadio() const { return m_cable; }
    QRadioButton* BothRadio() const { return m_both; }

protected:
    void reject() override { OnExit(); }

private:
    void OnInitDialog();
    // One band's pass; false when the dialog or the tuner went away.
    bool ScanBand(int band, int last);

    CTVTuner& m_tuner;
    int m_bAir = 0, m_bCable = 0, m_bBoth = 0;
    int m_bRunning = 0;
    bool m_bStopAll = false;  // the owner asked every scan to stop
    int m_nChannel = 1;
    QPushButton* m_scan;
    QPushButton* m_exit;
    QRadioButton* m_air;
    QRadioButton* m_cable;
    QRadioButton* m_both;
    QLabel* m_texts[4] = {};
    QLabel* m_channel;
    std::shared_ptr<bool> m_alive;
};

// Runs the Auto Scan dialog modally (the first start's scan).
void RunAutoScanDialog(CTVTuner& tuner);
