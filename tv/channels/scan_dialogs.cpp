/*
 * Runs two scan dialogs that mark which channels are valid: a frequency sweep of the current band,
 * and a channel-by-channel test of the air and cable bands. Both loops run inside an event handler
 * and pump events on each pass, so the buttons act by clearing a flag that the loop tests. A
 * pumped event may destroy the dialog or the tuner, so each loop holds shared alive flags and
 * checks them right after pumping. A pass writes the tuner, pumps, waits 20 ms, then reads the
 * status. Afterwards the lowest valid channel becomes current.
 */
#include "tv/channels/scan_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "common/inifiles.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "tv/channels/band_sweep.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/tv_tuner.h"

namespace {

QString Id(int id) { return QString::number(id); }

// Lets clicks and repaints through while a scan loop holds the thread. Any handler may run in
// here, so a loop must test StillThere before it uses a member or the tuner again.
void PumpEvents()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Whether the loop may go on after pumping events: neither the dialog nor
// the tuner was destroyed meanwhile.
bool StillThere(const std::shared_ptr<bool>& dialog, const std::shared_ptr<const bool>& tuner)
{
    return *dialog && *tuner;
}

// With channels 4 and 9 valid, 4 becomes current. With none valid, all from 1 to last are marked
// valid and 1 becomes current, so the band is not left without a channel to select.
void MakeLowestValidCurrent(CTVTuner& tuner, int band, int last)
{
    CChannelTable& table = tuner.m_table;
    bool any = false;
    for (int c = 1; c <= last; ++c) any = any || table.IsValid(band, static_cast<unsigned char>(c));
    if (!any)
        for (int c = 1; c <= last; ++c) table.SetValid(band, static_cast<unsigned char>(c), 1);
    // A reference into the tuner, so the assignments below change its current channel directly.
    unsigned char& current = tuner.CurrentChannelOf(band);
    current = 1;
    for (int c = 1; c <= last; ++c)
        if (table.IsValid(band, static_cast<unsigned char>(c))) {
            current = static_cast<unsigned char>(c);
            return;
        }
}

}  // namespace

CAllChannelScanDlg::CAllChannelScanDlg(CTVTuner& tuner, QWidget* parent)
    : QDialog(parent), m_tuner(tuner), m_alive(std::make_shared<bool>(true))
{
    setWindowTitle("All Channels Scan");
    setObjectName("dialog235");
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(channel_text::kProgress, this);
    m_text->setObjectName(Id(1150));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(Id(1151));
    auto* stop = new QPushButton("Stop", this);
    stop->setObjectName(Id(1));
    stop->setDefault(true);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, &CAllChannelScanDlg::OnOK);
    // The sweep starts from the event loop one second later, not inside the constructor, because
    // it blocks until it is done.
    QTimer::singleShot(1000, this, &CAllChannelScanDlg::OnTimer);
}

// A sweep still on the stack holds its own copy of the pointer and learns from it that the dialog
// is gone.
CAllChannelScanDlg::~CAllChannelScanDlg() { *m_alive = false; }

// During a sweep this clears only the flag: the step in progress is still measured and recorded,
// then the loop ends and the closing work runs.
void CAllChannelScanDlg::OnOK() { m_nState = 0; }

void CAllChannelScanDlg::reject()
{
    // Escape or closing the window stops the sweep; the sweep ends the dialog.
    if (m_nState == 1)
        m_nState = 0;
    else if (!m_bStarted)
        QDialog::reject();
}

void CAllChannelScanDlg::OnTimer()
{
    if (m_bStarted) return;
    m_bStarted = true;
    ITunerHost* owner = m_tuner.Owner();
    if (owner && !owner->IsMuted()) owner->SetMute(1);

    CTVTuner& tuner = m_tuner;
    CChannelTable& table = tuner.m_table;
    const int band = tuner.m_nBand;
    unsigned char& current = tuner.CurrentChannelOf(band);
    current = 1;
    const float start = table.Header().sweepStart;
    const unsigned end = table.Header().sweepEnd;
    BandSweep sweep(start, end);
    m_progress->setRange(static_cast<int>(start), static_cast<int>(end));
    // An empty range skips the loop, and the closing work below still runs.
    m_nState = sweep.Running() ? 1 : 0;

    // Local copies, because the members cannot be read once the dialog or the tuner is destroyed.
    auto dialogAlive = m_alive;
    auto tunerAlive = tuner.AliveToken();
    CTVTuner::ScanScope scope(tuner);
    while (m_nState == 1) {
        current = static_cast<unsigned char>(sweep.Channel());
        // Any earlier fine tuning of this channel is dropped, as the sweep sets the frequency
        // itself.
        table.SetFineTune(band, current, 0);
        const float f = sweep.Frequency();
        tuner.m_wDivider = static_cast<unsigned short>(static_cast<unsigned int>(table.FrequencyToDivider(f)));
        tuner.m_wControlWord = table.FrequencyToControlWord(f);
        m_nLastChannel = current;
        tuner.WriteTuner();
        m_progress->setValue(static_cast<int>(f));
        char text[64];
        std::snprintf(text, sizeof text, "%s%d%%", channel_text::kProgress, sweep.ProgressPercent());
        m_text->setText(text);
        PumpEvents();
        if (!StillThere(dialogAlive, tunerAlive)) {
            // If only the tuner is gone, the dialog can still be closed; if the dialog is gone,
            // not even done may be called.
            if (*dialogAlive) done(QDialog::Rejected);
            return;
        }
        if (tuner.ScanStopRequested()) m_nState = 0;
        quil::Sleep(20);
        // Record moves the sweep on, so the table is written with found.channel and not with
        // current, which still holds the channel from before the call.
        const BandSweep::Found found = sweep.Record(tuner.ReadTunerStatus());
        if (found.found) {
            table.SetValid(band, static_cast<unsigned char>(found.channel), 1);
            table.SetFrequency(band, static_cast<unsigned char>(found.channel), found.frequency);
        }
        // Capped at 255 to fit an unsigned char; 256 would wrap round to 0.
        current = static_cast<unsigned char>(std::min(sweep.Channel(), 255));
        if (!sweep.Running()) m_nState = 0;
    }

    tuner.MaxChannelRef(band) = kSweepMaxChannel;
    // Channels the sweep did not reach lose their valid mark. If it stops at channel 30, then 30
    // up to kSweepMaxChannel are cleared and 1 to 29 keep theirs.
    for (int c = sweep.Channel(); c <= kSweepMaxChannel; ++c) table.SetValid(band, static_cast<unsigned char>(c), 0);
    MakeLowestValidCurrent(tuner, band, kSweepMaxChannel);
    for (int c = 1; c <= kSweepMaxChannel; ++c) {
        const ChannelLockInfo* lock = table.GetLockInfo(band, static_cast<unsigned char>(c));
        if (!lock) continue;
        // Only the locked mark is cleared; the other fields of the lock are written back as they
        // were. The band's lock count is set to 0 afterwards to agree with this.
        ChannelLockInfo open = *lock;
        open.locked = 0;
        table.SetLockInfo(band, static_cast<unsigned char>(c), &open);
    }
    tuner.LockCountRef(band) = 0;
    // The current channel has just changed, so its tuning is computed before the tuner is written.
    tuner.ComputeTuning();
    tuner.WriteTuner();
    if (owner && owner->IsMuted()) owner->SetMute(0);
    // A sweep that was stopped ends as accepted too, since it goes through the same closing work.
    accept();
}

CAutoScanDlg::CAutoScanDlg(CTVTuner& tuner, QWidget* parent)
    : QDialog(parent), m_tuner(tuner), m_alive(std::make_shared<bool>(true))
{
    setWindowTitle("Auto Scan");
    setObjectName("dialog199");
    auto* layout = new QVBoxLayout(this);
    const char* texts[4] = {"Choose the channel type to scan:", "Air: broadcast channels.", "Cable: cable channels.",
                            "Both: Air, then Cable."};
    for (int i = 0; i < 4; ++i) {
        m_texts[i] = new QLabel(texts[i], this);
        m_texts[i]->setObjectName(Id(1061 + i));
        layout->addWidget(m_texts[i]);
    }
    auto* box = new QGroupBox("Channel Type", this);
    auto* boxLayout = new QHBoxLayout(box);
    m_air = new QRadioButton("Air", box);
    m_air->setObjectName(Id(1065));
    m_cable = new QRadioButton("Cable", box);
    m_cable->setObjectName(Id(1066));
    m_both = new QRadioButton("Both", box);
    m_both->setObjectName(Id(1067));
    for (QRadioButton* r : {m_air, m_cable, m_both}) boxLayout->addWidget(r);
    layout->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Channel :", this));
    m_channel = new QLabel(this);
    m_channel->setObjectName(Id(1106));
    row->addWidget(m_channel);
    layout->addLayout(row);
    m_scan = new QPushButton("Scan..", this);
    m_scan->setObjectName(Id(1068));
    m_scan->setDefault(true);
    m_exit = new QPushButton(channel_text::kExit, this);
    m_exit->setObjectName(Id(2));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_scan);
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);
    connect(m_scan, &QPushButton::clicked, this, &CAutoScanDlg::OnScan);
    connect(m_exit, &QPushButton::clicked, this, &CAutoScanDlg::OnExit);
    OnInitDialog();
}

CAutoScanDlg::~CAutoScanDlg() { *m_alive = false; }

void CAutoScanDlg::OnInitDialog()
{
    m_bRunning = 0;
    m_nChannel = 1;
    // OnScan tests the same flag when it enables the buttons again.
    if (m_tuner.m_bCableDisabled == 1) {
        m_cable->setEnabled(false);
        m_both->setEnabled(false);
        m_texts[1]->setEnabled(false);
        m_texts[2]->setEnabled(false);
    }
    m_air->setChecked(true);
    m_channel->setText("1");
}

// During a scan this clears the flag that ScanBand's loop tests and leaves the dialog open;
// otherwise it closes the dialog.
void CAutoScanDlg::OnExit()
{
    if (m_bRunning)
        m_bRunning = 0;
    else
        QDialog::reject();
}

// Tests channels 1 to last of one band. False means the dialog or the tuner was lost during the
// scan, and the caller must return without using a member.
bool CAutoScanDlg::ScanBand(int band, int last)
{
    CTVTuner& tuner = m_tuner;
    auto dialogAlive = m_alive;
    auto tunerAlive = tuner.AliveToken();
    // Set before the loop, because ComputeTuning takes no argument and works from the tuner's own
    // state.
    tuner.m_nBand = static_cast<unsigned char>(band);
    m_bRunning = 1;
    unsigned char& current = tuner.CurrentChannelOf(band);
    current = 1;
    CTVTuner::ScanScope scope(tuner);
    while (m_bRunning) {
        tuner.ComputeTuning();
        m_nChannel = current;
        m_channel->setText(QString::number(static_cast<unsigned>(current)));
        tuner.WriteTuner();
        PumpEvents();
        if (!StillThere(dialogAlive, tunerAlive)) {
            if (*dialogAlive) done(QDialog::Rejected);
            return false;
        }
        // A stop requested through the tuner also sets m_bStopAll, which makes OnScan skip the
        // cable band of a Both scan.
        if (tuner.ScanStopRequested()) {
            m_bRunning = 0;
            m_bStopAll = true;
        }
        quil::Sleep(20);
        tuner.m_table.SetValid(band, current, tuner.ReadTunerStatus() ? 1 : 0);
        // Tested before counting on, so the last channel is measured and current does not pass it:
        // with last 3 the loop tests 1, 2 and 3.
        if (current >= last)
            m_bRunning = 0;
        else
            ++current;
    }
    MakeLowestValidCurrent(tuner, band, tuner.MaxChannelRef(band));
    // Set once more, so the band is right even if a handler run by PumpEvents changed it.
    tuner.m_nBand = static_cast<unsigned char>(band);
    tuner.m_groups.SelectGroup(band);
    return true;
}

void CAutoScanDlg::OnScan()
{
    // The choice is copied now, because a Both scan moves the radio buttons to show which band is
    // being scanned.
    m_bAir = m_air->isChecked();
    m_bCable = m_cable->isChecked();
    m_bBoth = m_both->isChecked();
    m_bRunning = 1;
    m_bStopAll = false;
    ITunerHost* owner = m_tuner.Owner();
    if (owner) owner->SetMute(owner->IsMuted() ? 0 : 1);
    m_exit->setText(channel_text::kCancel);
    for (QWidget* w : std::initializer_list<QWidget*>{m_scan, m_air, m_cable, m_both}) w->setEnabled(false);
    m_tuner.m_nBand = CHANNEL_BAND_AIR;

    if (m_bAir || m_bBoth) {
        if (m_bBoth) {
            m_air->setChecked(true);
        }
        // Nothing below may run after a false result, since it all uses the dialog or the tuner.
        if (!ScanBand(CHANNEL_BAND_AIR, kAutoScanAirLast)) return;
    }
    if ((m_bCable || m_bBoth) && !m_bStopAll) {
        if (m_bBoth) m_cable->setChecked(true);
        if (!ScanBand(CHANNEL_BAND_CABLE, kAutoScanCableLast)) return;
    }
    m_bRunning = 0;
    m_exit->setText(channel_text::kExit);
    m_scan->setEnabled(true);
    m_air->setEnabled(true);
    // Cable and Both stay disabled where OnInitDialog had disabled them.
    if (m_tuner.m_bCableDisabled != 1) {
        m_cable->setEnabled(true);
        m_both->setEnabled(true);
    }
    // After Both the tuner goes back to the air band, and Air is the type saved below; Cable is
    // saved only for a scan of cable alone. The band is settled before TuneCurrentOrPark tunes.
    if (m_bAir || m_bBoth) {
        m_tuner.m_nBand = CHANNEL_BAND_AIR;
        m_tuner.m_groups.SelectGroup(0);
    }
    m_tuner.TuneCurrentOrPark();
    const char* type = (m_bAir || m_bBoth) ? channel_text::kAir : (m_bCable ? channel_text::kCable : nullptr);
    if (type) WritePrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kChannelType, type, ini::kSettingsFile);
    if (owner && owner->IsMuted()) owner->SetMute(0);
    accept();
}

void RunAutoScanDialog(CTVTuner& tuner)
{
    // No widget can be made without a QApplication, so the call then does nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    CAutoScanDlg dialog(tuner);
    dialog.exec();
}
