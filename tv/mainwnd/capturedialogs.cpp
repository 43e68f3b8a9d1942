/*
 * Builds the two modal windows for recording options and moves values between their controls and
 * the global g_CaptureSettings. Opening the main dialog reloads that global, fills the controls
 * from it and raises g_bDialogOpen. Most handlers then write straight into the global, while the
 * time limit waits in a member until the dialog closes. Every close passes through done(), which
 * saves at most once and lowers the flag. The setup dialog works on the same global, so it relies
 * on the main dialog's load having run first, and it saves by itself when its OK finds a change.
 */
#include "tv/mainwnd/capturedialogs.h"

#include "tv/panels/panelglobals.h"

#include "platform/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kProgramTitle[] = "MORVIX View 2K";

// The order matters: an entry's index plus one is the AudioFormat that gets stored.
const char* const kQualityLabels[] = {"CD Quality", "Radio Quality", "Phone Quality"};

// Hands the widget back with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class Widget>
Widget* Named(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

std::string ChooseAviFile(QWidget* owner)
{
    QFileDialog dialog(owner, QStringLiteral("Select Path and File Name"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "clip" becomes "clip.avi".
    dialog.setDefaultSuffix(QStringLiteral("avi"));
    dialog.setNameFilters({QStringLiteral("AVI Files (*.avi)"), QStringLiteral("All Files (*)")});
    // The historic dialog never asked before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// An entry's position is not its videoSize. Position 1 is 320x240 in the uncompressed list but
// 640x480 in the other, so callers must translate through this list.
std::vector<CaptureSizeChoice> CaptureSizeChoices(int colorFormat)
{
    if (colorFormat == 1) return {{"176x144", 0}, {"320x240", 1}, {"640x480", 2}};
    return {{"320x240", 1}, {"640x480", 2}};
}

// Turns a stored size into a list position. Format 0 with size 2 gives 1, format 1 with size 2
// gives 2, and a size that no entry carries falls back to 0.
int CaptureSizeIndex(int colorFormat, int videoSize)
{
    const std::vector<CaptureSizeChoice> choices = CaptureSizeChoices(colorFormat);
    // The compressed list has no 176x144: that size shows as 320x240.
    if (videoSize == 0 && colorFormat != 1) videoSize = 1;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].videoSize == videoSize) return static_cast<int>(i);
    return 0;
}

// ---- Capture Setup ------------------------------------------------------------

CCaptureSetupDlg::CCaptureSetupDlg(std::function<void()> rebuildLayout, QWidget* parent)
    : QDialog(parent), m_rebuildLayout(std::move(rebuildLayout)), m_nColorAtOpen(g_CaptureSettings.ColorFormat),
      m_nSizeAtOpen(g_CaptureSettings.VideoSize)
{
    setWindowTitle(QStringLiteral("Capture Setup"));
    m_color = Named(new QComboBox(this), 1127);
    m_color->addItems({QStringLiteral("Compressed(HJPG)"), QStringLiteral("Uncompressed(RGB24)")});
    m_size = Named(new QComboBox(this), 1128);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Color Format :"), this), 0, 0);
    grid->addWidget(m_color, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Video Size :"), this), 1, 0);
    grid->addWidget(m_size, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The activated signal comes from the user's choice alone, so the setCurrentIndex calls in the
    // handlers and below do not call back into them.
    connect(m_color, &QComboBox::activated, this, [this](int index) { OnColorChanged(index); });
    connect(m_size, &QComboBox::activated, this, [this](int index) { OnSizeChanged(index); });

    // This has to precede RefreshSizeList, which reads the format back from the combo box. A
    // stored format other than 1 selects the compressed entry, and the refresh then stores it as
    // 0.
    m_color->setCurrentIndex(g_CaptureSettings.ColorFormat == 1 ? 1 : 0);
    RefreshSizeList();
}

// Refills the size list for the selected format. VideoSize itself is left alone: going from
// uncompressed 176x144 to compressed displays 320x240 while the stored size is still 0, until OnOK
// or a choice in the list writes it.
void CCaptureSetupDlg::RefreshSizeList()
{
    g_CaptureSettings.ColorFormat = m_color->currentIndex();
    // Clearing and refilling moves the current index about; the blocker keeps those passing values
    // from being signalled.
    QSignalBlocker quiet(m_size);
    m_size->clear();
    for (const CaptureSizeChoice& choice : CaptureSizeChoices(g_CaptureSettings.ColorFormat))
        m_size->addItem(QString::fromLatin1(choice.label));
    m_size->setCurrentIndex(CaptureSizeIndex(g_CaptureSettings.ColorFormat, g_CaptureSettings.VideoSize));
}

void CCaptureSetupDlg::OnColorChanged(int index)
{
    m_color->setCurrentIndex(index);
    RefreshSizeList();
}

void CCaptureSetupDlg::OnSizeChanged(int index)
{
    m_size->setCurrentIndex(index);
    const std::vector<CaptureSizeChoice> choices = CaptureSizeChoices(g_CaptureSettings.ColorFormat);
    // The bounds check covers the index of -1 that a combo box reports when nothing is selected.
    if (index >= 0 && index < static_cast<int>(choices.size())) g_CaptureSettings.VideoSize = choices[index].videoSize;
}

void CCaptureSetupDlg::OnOK()
{
    g_CaptureSettings.ColorFormat = m_color->currentIndex();
    // Stores the size the list displays, which can differ from VideoSize after a change of format.
    // With a stored 0 displayed as 320x240, this writes 1 before the comparison below.
    OnSizeChanged(m_size->currentIndex());
    // Compares with the values taken at construction, so switching the format and back again
    // neither saves nor rebuilds.
    if (g_CaptureSettings.ColorFormat != m_nColorAtOpen || g_CaptureSettings.VideoSize != m_nSizeAtOpen) {
        SaveCaptureSettings(g_CaptureSettings);
        if (m_rebuildLayout) m_rebuildLayout();
    }
    accept();
}

// ---- Capture Dialog -----------------------------------------------------------

CCaptureDlg::CCaptureDlg(bool hasAudioDevice, std::function<void()> rebuildLayout, QWidget* parent)
    : QDialog(parent), m_rebuildLayout(std::move(rebuildLayout)), m_chooseFile(ChooseAviFile)
{
    // Comes before the controls are made, since the time limit below and ShowSettings take their
    // values from the loaded settings.
    g_CaptureSettings = LoadCaptureSettings(hasAudioDevice);
    m_nTimeLimit = g_CaptureSettings.nTimeLimit;
    // Captures nothing and receives the dialog as an argument. The setup dialog lives on the stack
    // and is gone once exec returns.
    m_runSetup = [](CCaptureDlg& owner) {
        CCaptureSetupDlg setup(owner.m_rebuildLayout, &owner);
        setup.exec();
    };

    setWindowTitle(QStringLiteral("Capture Dialog"));
    auto* layout = new QVBoxLayout(this);
    auto* setupButton = Named(new QPushButton(QStringLiteral("Capture Setup"), this), 1123);
    layout->addWidget(setupButton);
    connect(setupButton, &QPushButton::clicked, this, [this] { OnCaptureSetup(); });
    AddFileRows(*layout);
    AddTimeRows(*layout);
    AddSoundRows(*layout);
    AddButtons(*layout);

    g_bDialogOpen = 1;
    ShowSettings();
}

// The file the recording goes to, or an automatic name in its place.
void CCaptureDlg::AddFileRows(QVBoxLayout& layout)
{
    m_fileName = Named(new QLineEdit(this), 1108);
    // Display only: the text changes through OnSetFile and ShowSettings, not by typing.
    m_fileName->setEnabled(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File Name :"), this));
    fileRow->addWidget(m_fileName, 1);
    layout.addLayout(fileRow);
    m_autoName = Named(new QCheckBox(QStringLiteral("Enable Auto Allocate File Name"), this), 1132);
    layout.addWidget(m_autoName);
    m_setFile = Named(new QPushButton(QStringLiteral("Set File"), this), 1124);
    layout.addWidget(m_setFile);
    connect(m_setFile, &QPushButton::clicked, this, [this] { OnSetFile(); });
    connect(m_autoName, &QCheckBox::clicked, this, [this] { OnAutoFileName(); });
}

void CCaptureDlg::AddTimeRows(QVBoxLayout& layout)
{
    m_enableTime = Named(new QCheckBox(QStringLiteral("Enable Capture Time "), this), 1110);
    layout.addWidget(m_enableTime);
    m_timeLimit = Named(new QLineEdit(this), 1133);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel(QStringLiteral("Time Limit :"), this));
    timeRow->addWidget(m_timeLimit);
    timeRow->addWidget(new QLabel(QStringLiteral("Sec."), this));
    layout.addLayout(timeRow);
    connect(m_enableTime, &QCheckBox::clicked, this, [this] { OnEnableTime(); });
}

void CCaptureDlg::AddSoundRows(QVBoxLayout& layout)
{
    m_enableAudio = Named(new QCheckBox(QStringLiteral("Enable Audio Capture"), this), 1112);
    layout.addWidget(m_enableAudio);
    m_quality = Named(new QComboBox(this), 1113);
    for (const char* label : kQualityLabels) m_quality->addItem(QString::fromLatin1(label));
    layout.addWidget(m_quality);
    connect(m_enableAudio, &QCheckBox::clicked, this, [this] { OnEnableAudio(); });
    connect(m_quality, &QComboBox::activated, this, [this](int index) { OnQualityChanged(index); });
}

void CCaptureDlg::AddButtons(QVBoxLayout& layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout.addWidget(buttons);
    // OK goes to OnOK rather than to accept, so the time limit is checked before the dialog can
    // close.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
}

void CCaptureDlg::ShowSettings()
{
    const CaptureSettings& s = g_CaptureSettings;
    m_enableTime->setChecked(s.EnableTime == 1);
    m_timeLimit->setEnabled(s.EnableTime == 1);
    m_timeLimit->setText(QString::number(m_nTimeLimit));
    // The reverse of OnQualityChanged: a stored 3 selects index 2, "Phone Quality", and anything
    // outside 1 to 3 displays the first entry.
    m_quality->setCurrentIndex(s.AudioFormat >= 1 && s.AudioFormat <= 3 ? s.AudioFormat - 1 : 0);
    m_fileName->setText(QString::fromStdString(s.FileName));
    m_autoName->setChecked(s.bFileCheck != 0);
    m_setFile->setEnabled(s.bFileCheck == 0);
    UpdateSoundControls();
}

CCaptureDlg::~CCaptureDlg()
{
    // A dialog torn down without being closed still lets the panels go.
    g_bDialogOpen = 0;
}

// Derives the check box and the quality list from two facts: whether sound is wanted and whether a
// sound device exists.
void CCaptureDlg::UpdateSoundControls()
{
    const CaptureSettings& s = g_CaptureSettings;
    if (s.CaptureAudio != 0 && s.bAudioDevice) {
        m_enableAudio->setEnabled(true);
        m_enableAudio->setChecked(true);
        m_quality->setEnabled(true);
    } else if (s.CaptureAudio != 0) {
        // Sound is wanted but has no device. The box is displayed unchecked and locked, while
        // CaptureAudio keeps its value, so a save does not lose the setting.
        m_enableAudio->setChecked(false);
        m_enableAudio->setEnabled(false);
        m_quality->setEnabled(false);
    } else {
        m_enableAudio->setChecked(false);
        m_quality->setEnabled(false);
        // Without a sound input there is nothing to switch on.
        m_enableAudio->setEnabled(s.bAudioDevice != 0);
    }
}

void CCaptureDlg::OnEnableTime()
{
    // Flips the stored value instead of reading the check box, then sets the box to match. A
    // direct call therefore acts like a click, and setChecked does not emit clicked, so nothing
    // flips twice.
    g_CaptureSettings.EnableTime = g_CaptureSettings.EnableTime == 1 ? 0 : 1;
    m_enableTime->setChecked(g_CaptureSettings.EnableTime == 1);
    m_timeLimit->setEnabled(g_CaptureSettings.EnableTime == 1);
}

void CCaptureDlg::OnEnableAudio()
{
    g_CaptureSettings.CaptureAudio = g_CaptureSettings.CaptureAudio != 0 ? 0 : 1;
    UpdateSoundControls();
}

void CCaptureDlg::OnQualityChanged(int index)
{
    if (index < 0) return;
    m_quality->setCurrentIndex(index);
    g_CaptureSettings.AudioFormat = index + 1;
}

void CCaptureDlg::OnAutoFileName()
{
    g_CaptureSettings.bFileCheck = g_CaptureSettings.bFileCheck != 0 ? 0 : 1;
    m_autoName->setChecked(g_CaptureSettings.bFileCheck != 0);
    // With automatic naming on, there is no file to pick, so the button is disabled.
    m_setFile->setEnabled(g_CaptureSettings.bFileCheck == 0);
}

void CCaptureDlg::OnSetFile()
{
    std::string chosen = m_chooseFile ? m_chooseFile(this) : std::string();
    // An empty answer means no choice was made, and the earlier name stays.
    if (!chosen.empty()) g_CaptureSettings.FileName = chosen;
    m_fileName->setText(QString::fromStdString(g_CaptureSettings.FileName));
}

void CCaptureDlg::OnCaptureSetup()
{
    if (m_runSetup) m_runSetup(*this);
}

void CCaptureDlg::OnOK()
{
    bool number = false;
    // Empty text, letters and numbers too large for an int all leave number false. Blanks around
    // the digits are accepted, so " 60 " gives 60. The check applies even while the time limit is
    // switched off.
    int value = m_timeLimit->text().trimmed().toInt(&number);
    if (!number || value < kTimeLimitMin || value > kTimeLimitMax) {
        MessageBox(this, "Please enter an integer between 1 and 30000.", kProgramTitle, MB_OK | MB_ICONEXCLAMATION);
        m_timeLimit->setFocus();
        m_timeLimit->selectAll();
        return;
    }
    // Held in the member for now; done() copies it into the settings when it saves.
    m_nTimeLimit = value;
    m_bSave = true;
    accept();
}

void CCaptureDlg::OnCancel()
{
    m_bSave = false;
    reject();
}

// accept() and reject() both end here, which makes it the one place that saves and clears
// g_bDialogOpen.
void CCaptureDlg::done(int result)
{
    // Escape and the window's close button cancel as the Cancel button does.
    if (result != QDialog::Accepted) m_bSave = false;
    // A second call skips the save and the flag and goes straight to QDialog::done.
    if (!m_bClosed) {
        m_bClosed = true;
        if (m_bSave) {
            g_CaptureSettings.nTimeLimit = m_nTimeLimit;
            SaveCaptureSettings(g_CaptureSettings);
        }
        g_bDialogOpen = 0;
    }
    QDialog::done(result);
}
