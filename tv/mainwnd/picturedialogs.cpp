/*
 * Implements three settings dialogs that differ in when a change takes effect. The colour dialog
 * writes each movement straight to the capture graph and puts the opening values back when it is
 * rejected. The image sequence and display buffer dialogs load the settings file in their
 * constructors and write to it only in OnOK, before accepting. The buffer dialog also compares the
 * result with what it found at opening, so its user can tell whether anything changed.
 */
#include "tv/mainwnd/picturedialogs.h"

#include "common/inifiles.h"
#include "platform/dialog_title.h"
#include "platform/profile.h"
#include "tv/mainwnd/capturegraph.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kIni = ini::kSettingsFile;

// Returns the widget with its own type, so naming fits inside the expression that creates it. The
// number becomes the object name by which the widget can be found.
template <class Widget>
Widget* Named(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// One table row drives one line of the dialog: top is the highest value of its scroll bar, and
// controlIndex selects the control in the capture graph.
struct ColorRow {
    const char* label;
    int labelId;
    int barId;
    int top;
    int controlIndex;
};
// The order is also the index into m_value, m_bar and m_edit, and the defaults in OnDefault are
// listed in it. Moving a row here means moving its default too.
constexpr ColorRow kColorRows[CColorAdjustDlg::kRows] = {
    {"Brightness", 1050, 1042, 255, kColorBrightness},
    {"Contrast", 1051, 1043, 15, kColorContrast},
    {"Saturation", 1052, 1044, 15, kColorSaturation},
    {"Hue", 1053, 1045, 255, kColorHue},
};

const char kBufferText[] =
    "There are two type of video display mode , 320x240 and 640x480.If select 320x240, you will get better video "
    "frame rate.If select 640x480, you will get better video quality but cause the video.It's depend on your PC "
    "system CPU speed.If your system CPU is Pentium III 400 or above, this problem will be solved.";

}  // namespace

// ---- Color Adjustment -----------------------------------------------------------

CColorAdjustDlg::CColorAdjustDlg(CCaptureGraph& graph, QWidget* parent) : QDialog(parent), m_graph(graph)
{
    setWindowTitle(QStringLiteral("Color Adjustment"));
    auto* grid = new QGridLayout(this);
    for (int row = 0; row < kRows; ++row) {
        const ColorRow& r = kColorRows[row];
        grid->addWidget(Named(new QLabel(QString::fromLatin1(r.label), this), r.labelId), row, 0);
        auto* bar = Named(new QScrollBar(Qt::Horizontal, this), r.barId);
        // One step for a line and for a page, as the bars always moved.
        bar->setRange(0, r.top);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setMinimumWidth(200);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(r.barId));
        // The field only displays the number; the scroll bar is the way to change it.
        edit->setEnabled(false);
        edit->setMaximumWidth(50);
        grid->addWidget(bar, row, 1);
        grid->addWidget(edit, row, 2);
        m_bar[row] = bar;
        m_edit[row] = edit;
        // The row is captured by value because the loop variable is gone by the time the bar
        // moves.
        connect(bar, &QScrollBar::valueChanged, this,
                [this, row](int value) { OnScroll(static_cast<Row>(row), value); });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with the reset role triggers neither accepted nor rejected, so it needs its own
    // connection below and leaves the dialog open.
    QPushButton* defaults = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("3"));
    grid->addWidget(buttons, kRows, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefault(); });

    for (int row = 0; row < kRows; ++row) {
        // A value that cannot be read shows as -1 (the graph said so).
        m_value[row] = static_cast<int>(m_graph.GetColorControl(kColorRows[row].controlIndex));
        // Kept unchanged while the dialog is open, as the state that reject restores.
        m_valueAtOpen[row] = m_value[row];
        Show(static_cast<Row>(row));
    }
}

void CColorAdjustDlg::Show(Row row)
{
    // Without the blocker, setValue would emit valueChanged, and OnScroll would write the value
    // back to the graph. That matters in the constructor, where the bars are already connected
    // when the values are loaded.
    QSignalBlocker quiet(m_bar[row]);
    m_bar[row]->setValue(m_value[row]);
    // The text shows the stored value even where the bar cannot: for -1 the bar stands at 0 and
    // the field reads -1.
    m_edit[row]->setText(QString::number(m_value[row]));
}

void CColorAdjustDlg::OnScroll(Row row, int value)
{
    value = std::clamp(value, 0, kColorRows[row].top);
    m_value[row] = value;
    // Applied at once so the picture follows the bar, which leaves OK with nothing to write.
    m_graph.SetColorControl(kColorRows[row].controlIndex, value);
    Show(row);
}

void CColorAdjustDlg::OnDefault()
{
    m_graph.SetColorControl(kColorDefaults, 0);
    // These values are set by hand and not read back from the graph, so they must agree with what
    // kColorDefaults sets there. m_valueAtOpen stays as it was, so Cancel undoes the defaults as
    // well.
    m_value = {128, 8, 8, 128};
    for (int row = 0; row < kRows; ++row) Show(static_cast<Row>(row));
}

void CColorAdjustDlg::OnCancel() { reject(); }

// Cancel, Escape and the close box all end here: each puts the picture back
// as it was when the dialog opened.
void CColorAdjustDlg::reject()
{
    // Writes all four controls back, whether they were moved or not.
    for (int row = 0; row < kRows; ++row) m_graph.SetColorControl(kColorRows[row].controlIndex, m_valueAtOpen[row]);
    m_value = m_valueAtOpen;
    QDialog::reject();
}

// ---- Image Sequence Capture -------------------------------------------------------

CImageSeqCaptureDlg::CImageSeqCaptureDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Image Sequence Capture"));
    m_frames = Named(new QComboBox(this), 1152);
    m_interval = Named(new QComboBox(this), 1153);
    // Item n sits at index n - 1, so 5 pictures are index 4. Loading subtracts one and OnOK adds
    // it again; the limits 30 and 15 return in the range checks below and must change together
    // with these loops.
    for (int n = 1; n <= 30; ++n) m_frames->addItem(QString::number(n));
    for (int n = 1; n <= 15; ++n) m_interval->addItem(QString::number(n));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Number of Pictures:"), this), 0, 0);
    grid->addWidget(m_frames, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time Interval (second):"), this), 1, 0);
    grid->addWidget(m_interval, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 2);
    // OK goes through OnOK rather than straight to accept, so that the choices are stored first.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Not "Image ... apture".
    quil::MakeRoomForTitle(*this);

    namespace snap = ini::snapshots;
    int frames =
        static_cast<int>(GetPrivateProfileInt(snap::kSection, snap::kSnapFrames, snap::kSnapFramesDefault, kIni));
    int interval =
        static_cast<int>(GetPrivateProfileInt(snap::kSection, snap::kSnapInterval, snap::kSnapIntervalDefault, kIni));
    // A value outside the list selects nothing.
    m_frames->setCurrentIndex(frames >= 1 && frames <= 30 ? frames - 1 : -1);
    m_interval->setCurrentIndex(interval >= 1 && interval <= 15 ? interval - 1 : -1);
}

void CImageSeqCaptureDlg::OnOK()
{
    namespace snap = ini::snapshots;
    // A list left without a choice keeps what was stored rather than
    // writing 0, which would take no picture at all.
    if (m_frames->currentIndex() >= 0)
        WritePrivateProfileString(snap::kSection, snap::kSnapFrames,
                                  std::to_string(m_frames->currentIndex() + 1).c_str(), kIni);
    // Each list is judged by itself, so one can be stored while the other keeps its old setting.
    if (m_interval->currentIndex() >= 0)
        WritePrivateProfileString(snap::kSection, snap::kSnapInterval,
                                  std::to_string(m_interval->currentIndex() + 1).c_str(), kIni);
    accept();
}

// ---- Video display buffer setup ------------------------------------------------------

CVideoBufferDlg::CVideoBufferDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Video display buffer setup"));
    namespace view = ini::view_info;
    // The opening values serve twice: as the size kept when neither button is checked, and as the
    // base for m_bChanged.
    m_nWidthAtOpen =
        static_cast<int>(GetPrivateProfileInt(view::kSection, view::kBufferWidth, view::kBufferWidthDefault, kIni));
    m_nHeightAtOpen =
        static_cast<int>(GetPrivateProfileInt(view::kSection, view::kBufferHeight, view::kBufferHeightDefault, kIni));
    // Only a stored 1 counts as on; any other number reads as off.
    m_bTroubleAtOpen =
        GetPrivateProfileInt(ini::vga::kSection, ini::vga::kTroubleCheck, ini::vga::kTroubleCheckDefault, kIni) == 1;

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Select display video quality"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_small = Named(new QRadioButton(QStringLiteral("320x240"), group), 1087);
    m_large = Named(new QRadioButton(QStringLiteral("640x480"), group), 1088);
    // Neither may be checked (a size from elsewhere): no exclusive group.
    m_small->setAutoExclusive(false);
    m_large->setAutoExclusive(false);
    // Exclusion is done by hand here. A button outside an exclusive group would uncheck itself on
    // a second click, so the clicked one is checked again. The clicked signal comes from the user
    // and not from setChecked, so the two handlers do not set each other off.
    connect(m_small, &QRadioButton::clicked, this, [this] {
        m_small->setChecked(true);
        m_large->setChecked(false);
    });
    connect(m_large, &QRadioButton::clicked, this, [this] {
        m_large->setChecked(true);
        m_small->setChecked(false);
    });
    groupLayout->addWidget(m_small);
    groupLayout->addWidget(m_large);
    layout->addWidget(group);
    m_troubleCheck = Named(new QCheckBox(QStringLiteral("Trouble Check"), this), 1135);
    layout->addWidget(m_troubleCheck);
    auto* text = Named(new QLabel(QString::fromLatin1(kBufferText), this), 1089);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Both numbers must fit: a stored 320 by 480 leaves both buttons unchecked.
    m_small->setChecked(m_nWidthAtOpen == 320 && m_nHeightAtOpen == 240);
    m_large->setChecked(m_nWidthAtOpen == 640 && m_nHeightAtOpen == 480);
    m_troubleCheck->setChecked(m_bTroubleAtOpen);
}

void CVideoBufferDlg::OnOK()
{
    namespace view = ini::view_info;
    // With neither button checked these stay at the opening size and no size is written, so an
    // unusual size survives OK.
    int width = m_nWidthAtOpen;
    int height = m_nHeightAtOpen;
    if (m_small->isChecked() || m_large->isChecked()) {
        width = m_small->isChecked() ? 320 : 640;
        height = m_small->isChecked() ? 240 : 480;
        WritePrivateProfileString(view::kSection, view::kBufferWidth, std::to_string(width).c_str(), kIni);
        WritePrivateProfileString(view::kSection, view::kBufferHeight, std::to_string(height).c_str(), kIni);
    }
    bool trouble = m_troubleCheck->isChecked();
    // Written on every OK, even when unchanged, and always as 1 or 0.
    WritePrivateProfileString(ini::vga::kSection, ini::vga::kTroubleCheck, trouble ? "1" : "0", kIni);
    // Compared with the opening state and not with the clicks made, so switching to the other size
    // and back counts as no change. It is set before accept so that it is ready when the dialog
    // closes.
    m_bChanged = width != m_nWidthAtOpen || height != m_nHeightAtOpen || trouble != m_bTroubleAtOpen;
    accept();
}
