// The FM panel's two preset dialogs: FM Config (the twenty presets in a
// list, one edited and stored at a time while the dialog stays open) and
// MyFavoriteChannel (one typed frequency stored as a preset). Their checks
// are plain functions; the dialogs only wire widgets to them.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class FmTuner;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QTreeWidget;

// The string id of the error a Memory press shows, or 0 when the station
// (1..20) and the frequency (87.5 to 108.0) are good.
int CheckFmPreset(int station, double mhz);
// The station field as the dialog reads it: a whole number 0..255, else
// nothing.
std::optional<int> ParseFmStation(const std::string& text);
// The frequency field: a number, else nothing.
std::optional<double> ParseFmFrequency(const std::string& text);

class CFmConfigDlg : public QDialog {
public:
    explicit CFmConfigDlg(FmTuner& tuner, QWidget* parent = nullptr);
    ~CFmConfigDlg() override;

    // "Memory": checks, then tunes and stores the preset and rewrites its row.
    void OnMemory();
    // A click on a row fills the fields from its preset.
    void OnListClick(int row);
    // "Exit": the fields must read as numbers before the dialog ends.
    void accept() override;
    void done(int result) override;

    QLineEdit* FrequencyEdit() const { return m_freq; }
    QLineEdit* StationEdit() const { return m_station; }
    QLineEdit* InfoEdit() const { return m_info; }
    QTreeWidget* List() const { return m_list; }

private:
    QGroupBox* CreateFields();
    QGroupBox* CreatePresetList();
    QHBoxLayout* CreateButtons();
    void SetListText(int row, int column, const std::string& text);
    void MoveToControls();
    // Reads the fields; false (after the error box) when one is malformed.
    bool ReadControls();

    FmTuner& m_tuner;
    QTreeWidget* m_list;
    QLineEdit* m_freq;
    QLineEdit* m_station;
    QLineEdit* m_info;
    double m_dFreq = 0;
    int m_byStation = 0;
    std::string m_strInfo;
    int m_nPrevRow = -1;
};

// MyFavoriteChannel's answer to a channel that is not a whole number of
// 10 kHz (a frequency typed in MHz, letters, nothing).
inline constexpr char kBadFavoriteChannel[] =
    "ERROR:Invalid number. Please input channel in 10 kHz, for example 9730 for 97.30 MHz.";

class CFmStationDlg : public QDialog {
public:
    explicit CFmStationDlg(QWidget* parent = nullptr);
    ~CFmStationDlg() override;

    int GetStation() const { return m_nStation; }
    int GetChannel() const { return m_dChannel; }
    void accept() override;
    void done(int result) override;

    QLineEdit* StationEdit() const { return m_station; }
    QLineEdit* ChannelEdit() const { return m_channel; }

private:
    QLineEdit* m_station;
    QLineEdit* m_channel;
    int m_nStation = 0;
    int m_dChannel = 0;
};

// Runs MyFavoriteChannel; on OK stores GetChannel / 100 MHz as the
// station's preset (name, current preset and receiver unchanged).
void RunFavoriteDialog(FmTuner& tuner);
void RunFmConfigDialog(FmTuner& tuner);
