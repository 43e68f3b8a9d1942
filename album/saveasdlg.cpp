/*
 * Runs the Save As dialog for the album's focused snapshot. The constructor builds and connects
 * the controls, loads the picture and proposes a name. From then on the size controls feed m_form,
 * which decides what is valid, and the fields and labels are written back from it. The format list
 * drives the name's extension and the depth list. Save hands name, format, depth index and size to
 * the session, which does the writing.
 */
#include "album/saveasdlg.h"

#include "album/core/image_library.h"
#include "common/inifiles.h"
#include "common/window_titles.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace quil::album {

namespace {

inline constexpr char kMsgNotNumeric[] = "Please keyin numeric number";
inline constexpr char kMsgRatioTooSmall[] = "Invalid ratio (Too Small), please try again";
inline constexpr char kMsgRatioTooLarge[] = "Invalid ratio (Too Large), please try again";
inline constexpr char kMsgPixelTooSmall[] = "Invalid pixel (Too Small), please try again";
inline constexpr char kMsgPixelTooLarge[] = "Invalid pixel (Too Large), please try again";

void Tell(const char* text) { ::MessageBox(nullptr, text, ::kAlbumTitle, MB_OK); }

// The order must match the ImageFormat enum and the filters in Browse: Format reads this array by
// list index, while Browse uses the enum value itself as an index.
constexpr ImageFormat kFormats[] = {ImageFormat::Bmp, ImageFormat::Tif, ImageFormat::Jpg, ImageFormat::Pcx};

QString Label(PixelSize size) { return QString::fromStdString(PixelLabel(size)); }

}  // namespace

SaveAsDlg::SaveAsDlg(AlbumSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Save As"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Made in this order, the controls take the focus in it.
    CreateFileRows(*grid, row);
    CreateSizeRows(*grid, row);
    CreateButtons(*grid, row);
    ConnectSizeControls();

    // The handlers are called by hand because no signal has set the opening state: this fills the
    // depth list, the next disables the custom controls, and ShowValues shows the form's 100 and
    // 100.
    FormatChanged();
    ChoiceChanged();
    ShowValues();
    LoadPicture();
    const std::string appPath =
        GetProfileStringValue(ini::album::kSection, ini::album::kAppPath, "", ini::kSettingsFile);
    // Comes after FormatChanged, which rewrites the name field and would put "untitled.bmp" there
    // for an empty one.
    m_name->setText(QString::fromStdString(ProposedSaveName(appPath)));
}

// File format, colour depth, file name and its Browse button.
void SaveAsDlg::CreateFileRows(QGridLayout& grid, int& row)
{
    m_format = new QComboBox(this);
    for (ImageFormat f : kFormats) m_format->addItem(QString::fromLatin1(FormatText(f)));
    m_depth = new QComboBox(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(256);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);

    grid.addWidget(new QLabel(QStringLiteral("File Format"), this), row, 0);
    grid.addWidget(m_format, row, 1);
    grid.addWidget(new QLabel(QStringLiteral("Color Bit-Depth"), this), row, 2);
    grid.addWidget(m_depth, row++, 3);
    grid.addWidget(new QLabel(QStringLiteral("File Name"), this), row, 0);
    grid.addWidget(m_name, row, 1, 1, 2);
    grid.addWidget(browse, row++, 3);

    // Connected only after the list is filled: the first addItem makes an item current and emits
    // currentIndexChanged, and FormatChanged needs m_depth and m_name, which do not exist at that
    // point.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
}

// The original and new sizes with the preview, the standard sizes, and the
// customised width, height and unit.
void SaveAsDlg::CreateSizeRows(QGridLayout& grid, int& row)
{
    m_original = new QLabel(this);
    m_newSize = new QLabel(this);
    auto* standard = new QRadioButton(QStringLiteral("Standard"), this);
    auto* customize = new QRadioButton(QStringLiteral("Customize"), this);
    m_choice = new QButtonGroup(this);
    // ChoiceChanged tells the two buttons apart by these ids: 0 is standard, 1 is custom.
    m_choice->addButton(standard, 0);
    m_choice->addButton(customize, 1);
    standard->setChecked(true);
    m_sizes = new QComboBox(this);
    // Added in array order, so the list index is also the index into kStandardSizes.
    for (const PixelSize& s : kStandardSizes) m_sizes->addItem(QStringLiteral("%1 x %2").arg(s.width).arg(s.height));
    m_keep = new QCheckBox(QStringLiteral("Keep Proportion"), this);
    m_keep->setChecked(true);
    m_width = new QLineEdit(this);
    m_height = new QLineEdit(this);
    m_unit = new QComboBox(this);
    m_unit->addItems({QStringLiteral("Ratio"), QStringLiteral("Pixel")});
    m_preview = new QLabel(this);
    // Has the same size as the image LoadPicture draws for it.
    m_preview->setFixedSize(80, 60);

    grid.addWidget(new QLabel(QStringLiteral("Original Size:"), this), row, 0);
    grid.addWidget(m_original, row, 1);
    grid.addWidget(m_preview, row, 3, 3, 1);
    grid.addWidget(new QLabel(QStringLiteral("New Size:"), this), ++row, 0);
    grid.addWidget(m_newSize, row++, 1);
    // The extra step skips the third row the preview spans, so the standard sizes start below it.
    grid.addWidget(standard, ++row, 0);
    grid.addWidget(m_sizes, row++, 1);
    grid.addWidget(customize, row, 0);
    grid.addWidget(m_keep, row++, 1);
    grid.addWidget(new QLabel(QStringLiteral("Width:"), this), row, 0);
    grid.addWidget(m_width, row, 1);
    grid.addWidget(new QLabel(QStringLiteral("Hieght:"), this), row, 2);
    grid.addWidget(m_height, row++, 3);
    grid.addWidget(new QLabel(QStringLiteral("Unit:"), this), row, 0);
    grid.addWidget(m_unit, row++, 1);
}

void SaveAsDlg::CreateButtons(QGridLayout& grid, int row)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid.addWidget(buttons, row, 0, 1, 4);
    // OK leads to Save rather than straight to accept; Save closes the dialog itself.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// idClicked, clicked and textEdited come only from the user, so setting those controls from code
// does not run their handlers. currentIndexChanged also fires on changes made in code, as when
// LoadPicture picks a standard size. That is why this runs after the lists are filled.
void SaveAsDlg::ConnectSizeControls()
{
    connect(m_choice, &QButtonGroup::idClicked, this, [this] { ChoiceChanged(); });
    connect(m_sizes, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_form.SetStandardIndex(index);
        // Read back from the form, which clamps the index, so a list index of -1 cannot reach
        // outside the array.
        m_newSize->setText(Label(kStandardSizes[m_form.StandardIndex()]));
    });
    connect(m_keep, &QCheckBox::clicked, this, [this] {
        // The form flips its own flag instead of taking the box's state. The two agree because
        // both start out on and each click changes both.
        m_form.ToggleKeepProportion();
        ShowValues();
        ShowCustomLabel();
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_form.SetUnit(index == 1 ? SizeUnit::Pixel : SizeUnit::Ratio);
        ShowValues();
        ShowCustomLabel();
    });
    connect(m_width, &QLineEdit::textEdited, this, [this] { CheckTyped(m_width, m_form.Width()); });
    connect(m_height, &QLineEdit::textEdited, this, [this] { CheckTyped(m_height, m_form.Height()); });
    connect(m_width, &QLineEdit::editingFinished, this, [this] { LeaveEdit(true); });
    connect(m_height, &QLineEdit::editingFinished, this, [this] { LeaveEdit(false); });
}

QString SaveAsDlg::FileName() const { return m_name->text(); }
QString SaveAsDlg::OriginalSizeText() const { return m_original->text(); }
QString SaveAsDlg::NewSizeText() const { return m_newSize->text(); }

ImageFormat SaveAsDlg::Format() const { return kFormats[std::max(0, m_format->currentIndex())]; }

// Fills the form, the size labels and the preview from the focused entry. Each early return leaves
// m_loaded unset, and Save then refuses to write; it is set only once the size has been read and
// Qt has decoded the picture.
void SaveAsDlg::LoadPicture()
{
    const auto focused = m_session.List().FocusedEntry();
    if (!focused) return;
    m_source = m_session.List().Entries()[static_cast<size_t>(*focused)].path;
    const auto info = ImageLibrary::ReadInfo(m_source);
    if (!info) return;
    m_form.SetPicture({info->width, info->height});
    const OpeningSizes opening = OpeningSizesFor(info->width);
    m_sizes->setCurrentIndex(opening.standardIndex);
    m_original->setText(QString::fromStdString(opening.label));
    // Must follow setCurrentIndex, whose handler writes the standard size into this label; for a
    // width without a match the label has to end up empty.
    m_newSize->setText(QString::fromStdString(opening.label));

    QImage picture(QString::fromStdString(m_source));
    if (picture.isNull()) return;
    m_loaded = true;
    // The picture area is 78 x 56 within the 80 x 60 preview. For 640 x 480 the factors are about
    // 0.122 and 0.117; the smaller one applies, giving a width of 74 and a left edge of (78 - 74)
    // / 2 + 1 = 3. ReadInfo never returns a zero side, so the divisions hold.
    const double fx = 78.0 / info->width;
    const double fy = 56.0 / info->height;
    const double f = fx >= 1 && fy >= 1 ? std::max(fx, fy) : std::min(fx, fy);
    const int pw = static_cast<int>(info->width * f);
    const int ph = static_cast<int>(info->height * f);
    QImage preview(80, 60, QImage::Format_RGB32);
    preview.fill(palette().color(QPalette::Window));
    QPainter p(&preview);
    p.fillRect(1, 2, 78, 56, QColor(24, 26, 30));
    // A very flat picture can round down to no height: 8000 x 10 gives 0.0975, cut to 0. Raising
    // it to 1 keeps scaled() from returning a null image.
    p.drawImage((78 - pw) / 2 + 1, (56 - ph) / 2 + 2, picture.scaled(std::max(pw, 1), std::max(ph, 1)));
    // The painter must be finished before the image it draws on is converted.
    p.end();
    m_preview->setPixmap(QPixmap::fromImage(preview));
}

void SaveAsDlg::FormatChanged()
{
    const ImageFormat format = Format();
    m_name->setText(QString::fromStdString(WithFormatExtension(m_name->text().toStdString(), format)));
    // The list is rebuilt for the format, so an earlier depth choice is lost and the first entry
    // applies: 256 colours for PCX, true colour for the others.
    m_depth->clear();
    for (const auto& text : DepthChoices(format)) m_depth->addItem(QString::fromStdString(text));
    m_depth->setCurrentIndex(0);
}

void SaveAsDlg::Browse()
{
    const QString current = m_name->text();
    const QStringList filters = {QStringLiteral("BMP file (*.bmp)"), QStringLiteral("TIFF file (*.tif)"),
                                 QStringLiteral("JPEG file (*.jpg)"), QStringLiteral("PCX file (*.pcx)")};
    const auto currentFormat = FormatFromExtension(current.toStdString());
    // The enum value serves as the index here, so the filters must keep the enum's order; an
    // unknown extension starts with BMP.
    QString selected = filters[currentFormat ? static_cast<int>(*currentFormat) : 0];
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), current, filters.join(QStringLiteral(";;")),
                                                        &selected, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    // Set before the format is handled, because FormatChanged works on the name in the field. The
    // format follows the extension of the chosen name, not the filter picked in the dialog.
    m_name->setText(chosen);
    const auto format = FormatFromExtension(chosen.toStdString());
    if (format && static_cast<int>(*format) != m_format->currentIndex())
        m_format->setCurrentIndex(static_cast<int>(*format));  // runs the format change
    else
        FormatChanged();
}

void SaveAsDlg::ChoiceChanged()
{
    const bool custom = m_choice->checkedId() == 1;
    m_form.SetChoice(custom ? SizeChoice::Customize : SizeChoice::Standard);
    m_sizes->setEnabled(!custom);
    m_keep->setEnabled(custom);
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
    m_unit->setEnabled(custom);
}

void SaveAsDlg::ShowValues()
{
    m_width->setText(QString::number(m_form.Width()));
    m_height->setText(QString::number(m_form.Height()));
}

void SaveAsDlg::ShowCustomLabel() { m_newSize->setText(Label(m_form.CustomPixels())); }

void SaveAsDlg::CheckTyped(QLineEdit* edit, int stored)
{
    // Empty text passes so that the user can clear the field before typing. Anything else refused,
    // including a tenth digit, puts the last stored value back in place of the whole text.
    if (edit->text().isEmpty() || IsUnsignedNumber(edit->text().toStdString())) return;
    Tell(kMsgNotNumeric);
    edit->setText(QString::number(stored));
}

// Hands a finished entry to the form. With a 640 x 480 picture in percent and proportion kept, a
// width of 50 is tested as 640 x 240 and accepted; both fields then show 50 and the label "320 x
// 240 (pixel)". Empty text is ignored, and the form keeps its value.
void SaveAsDlg::LeaveEdit(bool width)
{
    const std::string text = (width ? m_width : m_height)->text().toStdString();
    if (!IsUnsignedNumber(text)) return;
    const int value = std::stoi(text);
    const SizeCheck check = width ? m_form.LeaveWidth(value) : m_form.LeaveHeight(value);
    const bool ratio = m_form.Unit() == SizeUnit::Ratio;
    if (check == SizeCheck::TooSmall) {
        Tell(ratio ? kMsgRatioTooSmall : kMsgPixelTooSmall);
        return;
    }
    if (check == SizeCheck::TooLarge)
        Tell(ratio ? kMsgRatioTooLarge : kMsgPixelTooLarge);
    else
        ShowValues();
    ShowCustomLabel();
}

void SaveAsDlg::Save()
{
    // Without a picture there is nothing to write; say so rather than save
    // an empty file.
    if (!m_loaded) {
        Tell(kMsgSaveFailed);
        accept();
        return;
    }
    // The depth goes along as a list index, which has a meaning only together with the format.
    m_session.SaveFocusedAs(m_name->text().toStdString(), Format(), m_depth->currentIndex(), m_form.NewSize());
    accept();
}

}  // namespace quil::album
