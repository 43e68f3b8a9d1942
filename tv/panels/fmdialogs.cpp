/*
 * Lets the user edit the tuner's FM presets through two modal dialogs. In CFmConfigDlg, values
 * travel from the tuner into members, from there into the fields by MoveToControls, and back by
 * ReadControls; OnMemory is the step that writes them to the tuner. CFmStationDlg only collects
 * two numbers, which RunFavoriteDialog stores after the dialog was accepted. Both dialogs set
 * g_bDialogOpen when built and clear it on closing.
 */
#include "tv/panels/fmdialogs.h"

#include "platform/msgbox.h"
#include "tv/panels/fmtuner.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelstrings.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// Ids for PanelString. The first two double as CheckFmPreset's error results, so neither may
// become 0, which means no error there.
constexpr int kBadStation = 150;
constexpr int kBadFrequency = 151;
constexpr int kColumnChannel = 147;
constexpr int kColumnFrequency = 148;
constexpr int kColumnName = 149;

void Error(QWidget* owner, int stringId)
{
    MessageBox(owner, PanelString(stringId), "FM Config", MB_OK | MB_ICONEXCLAMATION);
}

// Gives two decimals, so 87.5 reads "87.50" in the list.
std::string FormatMhz(double mhz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f", mhz);
    return text;
}

// Text of blanks only comes back empty, which the parsers' empty test then catches. For "  97.3 "
// the first and last kept positions are 2 and 5, giving 4 characters.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Returns 0 for a valid pair, otherwise the string id of the message to show; a bad station is
// reported before a bad frequency. Both band ends are valid.
int CheckFmPreset(int station, double mhz)
{
    if (station < 1 || station > kFmPresets) return kBadStation;
    // Written as a negated range so that NaN, which strtod accepts as "nan", is refused as well.
    if (!(mhz >= 87.5 && mhz <= 108.0)) return kBadFrequency;
    return 0;
}

// Accepts plain digits from 0 to 255: "007" gives 7, while "+7", "0007" and "256" give nothing.
// The length limit keeps atoi far from overflow. Whether such a preset exists is left to
// CheckFmPreset, which turns down 0.
std::optional<int> ParseFmStation(const std::string& text)
{
    const std::string t = Trimmed(text);
    if (t.empty() || t.size() > 3) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    const int value = std::atoi(t.c_str());
    if (value > 255) return std::nullopt;
    return value;
}

std::optional<double> ParseFmFrequency(const std::string& text)
{
    const std::string t = Trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // The number must use up the whole text, so "97.3x" is refused instead of being read as 97.3.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return value;
}

// ---- FM Config ---------------------------------------------------------------

CFmConfigDlg::CFmConfigDlg(FmTuner& tuner, QWidget* parent) : QDialog(parent), m_tuner(tuner)
{
    setWindowTitle(QStringLiteral("FM Config"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Made in this order for the Tab key: Memory leads to Exit, then the list.
    QGroupBox* fields = CreateFields();
    QHBoxLayout* buttons = CreateButtons();
    QGroupBox* presets = CreatePresetList();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields);
    layout->addWidget(presets);
    layout->addLayout(buttons);

    // The last tuned frequency, the current preset and its name.
    const int code = m_tuner.GetFrequencyCode();
    // The code carries whole MHz above the low byte and hundredths in it: 24882 is 97 * 256 + 50,
    // which gives 97.5.
    m_dFreq = code / 256 + (code % 256) / 100.0;
    m_byStation = m_tuner.CurrentPreset();
    m_strInfo = m_tuner.GetPresetName(m_byStation);
    // Row numbers start at 0 and presets at 1. Column 0 has to come first, because setting it is
    // what creates the row.
    for (int row = 0; row < kFmPresets; ++row) {
        SetListText(row, 0, std::to_string(row + 1));
        SetListText(row, 1, FormatMhz(m_tuner.GetPresetFrequency(row + 1)));
        SetListText(row, 2, m_tuner.GetPresetName(row + 1));
    }
    MoveToControls();
    g_bDialogOpen = 1;
}

// The frequency, the preset number and its name, with the button that
// stores them.
QGroupBox* CFmConfigDlg::CreateFields()
{
    m_freq = new QLineEdit(this);
    m_station = new QLineEdit(this);
    m_info = new QLineEdit(this);
    m_info->setMaxLength(kFmNameChars);
    auto* memory = new QPushButton(QStringLiteral("Memory"), this);
    auto* fields = new QGroupBox(this);
    auto* grid = new QGridLayout(fields);
    grid->addWidget(new QLabel(QStringLiteral("Freqence"), fields), 0, 0);
    grid->addWidget(m_freq, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Station"), fields), 1, 0);
    grid->addWidget(m_station, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Channel Information :"), fields), 2, 0, 1, 2);
    grid->addWidget(m_info, 3, 0, 1, 2);
    grid->addWidget(memory, 0, 2);
    connect(memory, &QPushButton::clicked, this, [this] { OnMemory(); });
    return fields;
}

// Every preset, one row each; a click takes it into the fields.
QGroupBox* CFmConfigDlg::CreatePresetList()
{
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QString::fromLatin1(PanelString(kColumnChannel)),
                             QString::fromLatin1(PanelString(kColumnFrequency)),
                             QString::fromLatin1(PanelString(kColumnName))});
    const QFontMetrics fm(m_list->font());
    m_list->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("Channel")) + 15);
    m_list->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("Frequence")) + 15);
    m_list->setColumnWidth(2, fm.horizontalAdvance(QStringLiteral("Name")) + 141);
    auto* channel = new QGroupBox(QStringLiteral("Channel"), this);
    auto* channelLayout = new QVBoxLayout(channel);
    channelLayout->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { OnListClick(m_list->indexOfTopLevelItem(item)); });
    return channel;
}

QHBoxLayout* CFmConfigDlg::CreateButtons()
{
    auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
    // Enter in a field therefore presses Exit, which stores nothing; storing takes the Memory
    // button.
    exitButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exitButton);
    connect(exitButton, &QPushButton::clicked, this, [this] { accept(); });
    return buttons;
}

CFmConfigDlg::~CFmConfigDlg() { g_bDialogOpen = 0; }

// Column 0 inserts a new row on each call, so it is meant for filling the list once. The other
// columns change an existing row and do nothing when it is missing.
void CFmConfigDlg::SetListText(int row, int column, const std::string& text)
{
    if (column == 0) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(text));
        m_list->insertTopLevelItem(row, item);
        return;
    }
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setText(column, QString::fromStdString(text));
}

void CFmConfigDlg::MoveToControls()
{
    // Ten significant digits without trailing zeros: 87.5 shows as "87.5" here but as "87.50" in
    // the list.
    m_freq->setText(QString::number(m_dFreq, 'g', 10));
    m_station->setText(QString::number(m_byStation));
    m_info->setText(QString::fromStdString(m_strInfo));
}

// Both numbers are parsed before a member is assigned, so a failure leaves the members as they
// were. With both fields bad, only the frequency is reported. Ranges are not checked here.
bool CFmConfigDlg::ReadControls()
{
    const auto mhz = ParseFmFrequency(m_freq->text().toStdString());
    if (!mhz) {
        Error(this, kBadFrequency);
        return false;
    }
    const auto station = ParseFmStation(m_station->text().toStdString());
    if (!station) {
        Error(this, kBadStation);
        return false;
    }
    m_dFreq = *mhz;
    m_byStation = *station;
    // The field's limit counts QString characters, but this text is UTF-8, where an accented
    // letter takes two bytes; the cut holds the name to kFmNameChars bytes.
    m_strInfo = m_info->text().toStdString().substr(0, kFmNameChars);
    return true;
}

// Parsing and range checks both finish before the first tuner call, so refused input changes
// neither the tuner nor the list. Station 3 at 97.3 updates preset 3 and list row 2.
void CFmConfigDlg::OnMemory()
{
    if (!ReadControls()) return;
    if (const int error = CheckFmPreset(m_byStation, m_dFreq)) {
        Error(this, error);
        return;
    }
    m_tuner.SetFrequency(m_dFreq);
    m_tuner.SetPresetFrequency(m_byStation, m_dFreq);
    m_tuner.SetPresetName(m_byStation, m_strInfo);
    SetListText(m_byStation - 1, 1, FormatMhz(m_dFreq));
    // Read back from the tuner so that the list shows the name as the tuner reports it, not as
    // typed.
    SetListText(m_byStation - 1, 2, m_tuner.GetPresetName(m_byStation));
}

// Replaces whatever was typed in the three fields with the clicked preset, without tuning to it.
void CFmConfigDlg::OnListClick(int row)
{
    if (row < 0 || row >= kFmPresets) return;
    if (m_nPrevRow >= 0)
        if (QTreeWidgetItem* prev = m_list->topLevelItem(m_nPrevRow)) prev->setSelected(false);
    m_list->topLevelItem(row)->setSelected(true);
    m_nPrevRow = row;
    m_dFreq = m_tuner.GetPresetFrequency(row + 1);
    m_strInfo = m_tuner.GetPresetName(row + 1);
    m_byStation = row + 1;
    MoveToControls();
}

// Exit closes only when both numbers can be parsed: "abc" as frequency keeps the dialog open.
// Escape goes through reject() and skips this check.
void CFmConfigDlg::accept()
{
    if (!ReadControls()) return;
    QDialog::accept();
}

// Accepting and rejecting both end here, so the panels wake as the dialog closes, before its
// destructor runs.
void CFmConfigDlg::done(int result)
{
    g_bDialogOpen = 0;
    QDialog::done(result);
}

// ---- MyFavoriteChannel -----------------------------------------------------------

CFmStationDlg::CFmStationDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("MyFavoriteChannel"));
    m_station = new QLineEdit(this);
    m_channel = new QLineEdit(this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Station(1-20) :"), this), 0, 0);
    grid->addWidget(m_station, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Channel :"), this), 1, 0);
    grid->addWidget(m_channel, 1, 1);
    grid->addWidget(ok, 2, 1);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    g_bDialogOpen = 1;
}

// Covers a dialog destroyed without having gone through done().
CFmStationDlg::~CFmStationDlg() { g_bDialogOpen = 0; }

void CFmStationDlg::accept()
{
    // Signed whole numbers as typed; anything else reads as 0.
    m_nStation = m_station->text().trimmed().toInt();
    // The station needs no such flag: text that fails to parse gives 0, which the range check
    // below refuses.
    bool whole = false;
    m_dChannel = m_channel->text().trimmed().toInt(&whole);
    if (m_nStation < 1 || m_nStation > kFmPresets) {
        Error(this, kBadStation);
        return;
    }
    // The field counts 10 kHz: "97.30" or an empty field would store 0.00
    // MHz over the station the preset holds.
    if (!whole) {
        MessageBox(this, kBadFavoriteChannel, "MyFavoriteChannel", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    QDialog::accept();
}

void CFmStationDlg::done(int result)
{
    g_bDialogOpen = 0;
    QDialog::done(result);
}

void RunFavoriteDialog(FmTuner& tuner)
{
    CFmStationDlg dialog;
    if (dialog.exec() != QDialog::Accepted) return;
    // The channel counts hundredths of a MHz, so 9730 is stored as 97.3; dividing by 100 as an
    // integer would lose the fraction.
    tuner.SetPresetFrequency(dialog.GetStation(), dialog.GetChannel() / 100.0);
}

// The result of exec() is not needed, since OnMemory has already written each stored preset while
// the dialog was up.
void RunFmConfigDialog(FmTuner& tuner)
{
    CFmConfigDlg dialog(tuner);
    dialog.exec();
}
