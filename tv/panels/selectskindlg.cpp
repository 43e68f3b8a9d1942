/*
 * Lets the user pick a skin, previews it and applies it. SkinChoice holds the list, the selected
 * index and the preview image, and the dialog feeds it from the combo box and paints what it
 * holds. Selecting an entry changes only that state; settings and windows are touched when OK runs
 * Apply.
 */
#include "tv/panels/selectskindlg.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "tv/panels/panelhost.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/panelwnd.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kPreviewId = 103;
// Where the picture lies in the 528 x 424 frame bitmap: shown white in the preview.
const QRectF kFrameVideo(22, 31, 484, 362);

// Returns a null image when a named skin did not supply the bitmap itself, so fallback art is not
// shown as that skin's. The default skin is exempt from this test.
QImage LoadPreview(const std::string& name)
{
    bool fromSkin = false;
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps(name, {kPreviewId}, &fromSkin);
    if (name != quil::kDefaultSkin && !fromSkin) return {};
    return bitmaps[kPreviewId];
}

}  // namespace

// The first entry is the default one, and m_index stays 0 when no file matches the current skin.
// An unreadable folder leaves just that entry, because the error goes to ec instead of being
// thrown.
SkinChoice::SkinChoice() : m_current(quil::CurrentSkinName())
{
    m_entries.push_back(PanelString(panelstr::Default));
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(quil::SystemDirectory(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("SkinDLL_", 0) == 0 && entry.path().extension() == ".rcc") files.push_back(name);
    }
    // Directory order is unspecified. The sort is by text, so "SkinDLL_10.rcc" comes before
    // "SkinDLL_2.rcc".
    std::sort(files.begin(), files.end());
    for (const auto& name : files) {
        // A setting written for the old skin libraries ("SkinDLL_2.dll") names the same file.
        if (name == m_current || quil::SkinFilePath(name) == quil::SkinFilePath(m_current))
            m_index = static_cast<int>(m_entries.size());
        // Pushed after the match test, which takes the size before the push as this entry's index:
        // the first file gets 1.
        m_entries.push_back(name);
    }
    m_preview = LoadPreview(m_current);
}

void SkinChoice::Select(int index)
{
    // A combo box reports -1 when it has no current item.
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
    m_index = index;
    QImage preview = LoadPreview(m_entries[static_cast<std::size_t>(index)]);
    if (!preview.isNull()) m_preview = preview;
}

void SkinChoice::Apply(IPanelHost& host)
{
    // Needs no range check: the list has at least the default entry, and Select refuses an index
    // outside it.
    const std::string name = m_entries[static_cast<std::size_t>(m_index)];
    host.ChangeSkin(name);
    // The same family rule as everywhere else: 0 is the family without FM.
    const UINT style = GetPrivateProfileInt("Hardware", "TunerStyle", 0, "MORVIX2K.ini");
    ChangePanelSkins(name, style != 0);
    // Stored before the album is told, since the message carries no skin name.
    WritePrivateProfileString("APPLICATION_INFO", "SHELL_FILE", name.c_str(), "MORVIX2K.ini");
    if (quil::WindowHandle album = quil::FindWindow(kAlbumTitle)) quil::SendMessage(album, WM_ALBUM_RELOAD_SKIN, 0, 0);
}

CSelectSkinDlg::CSelectSkinDlg(IPanelHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(QStringLiteral("Select Skin"));
    m_list = new QComboBox(this);
    for (const auto& entry : m_choice.Entries()) m_list->addItem(QString::fromStdString(entry));
    // Set before the signal is connected, so opening the dialog does not load the preview a second
    // time.
    m_list->setCurrentIndex(m_choice.Selected());
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choice.Select(index);
        update();
    });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Select Skin"), this));
    top->addWidget(m_list, 1);
    m_previewBox = new QGroupBox(QStringLiteral("Preview"), this);
    m_previewBox->setMinimumSize(250, 210);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectSkinDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_previewBox, 1);
    layout->addWidget(buttons);
    resize(284, 320);
}

void CSelectSkinDlg::accept()
{
    m_choice.Apply(m_host);
    QDialog::accept();
}

void CSelectSkinDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Also keeps the scale factors below from dividing by a zero width or height.
    if (m_choice.Preview().isNull()) return;
    // The frame scaled into the group box, its proportions kept.
    const QRect box = m_previewBox->geometry().adjusted(10, 22, -10, -10);
    // At the minimum box of 250 x 210 the margins leave 230 x 178. A 528 x 424 picture then
    // becomes about 221.7 x 178 and is centred with about 4.2 free on each side.
    const QSizeF size = QSizeF(m_choice.Preview().size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                        size.width(), size.height());
    QPainter p(this);
    p.drawImage(target, m_choice.Preview());
    const double sx = target.width() / m_choice.Preview().width();
    const double sy = target.height() / m_choice.Preview().height();
    p.fillRect(QRectF(target.left() + kFrameVideo.left() * sx, target.top() + kFrameVideo.top() * sy,
                      kFrameVideo.width() * sx, kFrameVideo.height() * sy),
               Qt::white);
}
