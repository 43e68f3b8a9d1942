/*
 * Puts radio buttons and a check box over a form object that holds the rules, and moves values
 * between the two. Showing the page copies the buttons into the form, lets the form read the
 * device, then paints the result; applying copies the buttons again and lets the form write the
 * device. The source goes into the form as soon as it is clicked, whereas the standard and the
 * mute tick are collected by ReadButtons just before they are needed.
 */
#include "proppage/videosourcepage.h"

#include "proppage/videosource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quil::proppage {

namespace {

// Button ids are the page's control ids.
constexpr int kTvTunerId = 1000;
constexpr int kCompositeId = 1001;
constexpr int kSVideoId = 1002;
constexpr int kNtscId = 1003;
constexpr int kPalMId = 1004;
constexpr int kPalId = 1005;
constexpr int kPalNId = 1006;
constexpr int kSecamId = 1007;

int IdOf(StandardButton s)
{
    switch (s) {
    case StandardButton::Pal: return kPalId;
    case StandardButton::PalM: return kPalMId;
    case StandardButton::PalN: return kPalNId;
    case StandardButton::Secam: return kSecamId;
    case StandardButton::Ntsc: break;
    }
    return kNtscId;
}

int IdOf(SourceButton s)
{
    switch (s) {
    case SourceButton::TvTuner: return kTvTunerId;
    case SourceButton::SVideo: return kSVideoId;
    case SourceButton::Composite: break;
    }
    return kCompositeId;
}

QRadioButton* AddRadio(QButtonGroup* group, QVBoxLayout* layout, const char* text, int id)
{
    auto* button = new QRadioButton(QString::fromLatin1(text));
    // The id also makes the object name, so the NTSC button can be found as "control1003".
    button->setObjectName(QStringLiteral("control%1").arg(id));
    group->addButton(button, id);
    layout->addWidget(button);
    return button;
}

void ShowChecked(QButtonGroup* group, std::optional<int> id)
{
    // Exclusive groups cannot show "none checked" without this dance.
    group->setExclusive(false);
    // With no id each button is set to false, which is how an unread standard appears.
    for (auto* button : group->buttons()) button->setChecked(id && group->id(button) == *id);
    group->setExclusive(true);
}

}  // namespace

// The form keeps references to the device and the mute memory. The device member is declared
// before the form, so it is built first and destroyed last; the memory belongs to the caller and
// must outlive the page.
VideoSourcePage::VideoSourcePage(std::unique_ptr<KsPropertyAccess> device, MuteMemory& memory, QWidget* parent)
    : QWidget(parent), m_device(std::move(device)), m_form(std::make_unique<VideoSourceForm>(*m_device, memory)),
      m_standards(new QButtonGroup(this)), m_sources(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Video Source"));
    auto* standardBox = new QGroupBox(QStringLiteral("Video Standard"));
    auto* standardLayout = new QVBoxLayout(standardBox);
    AddRadio(m_standards, standardLayout, "NTSC", kNtscId);
    AddRadio(m_standards, standardLayout, "PAL", kPalId);
    AddRadio(m_standards, standardLayout, "PAL M", kPalMId);
    AddRadio(m_standards, standardLayout, "PAL N", kPalNId);
    AddRadio(m_standards, standardLayout, "SECAM", kSecamId);

    auto* sourceBox = new QGroupBox(QStringLiteral("Video Source"));
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    AddRadio(m_sources, sourceLayout, "TV Tuner", kTvTunerId);
    AddRadio(m_sources, sourceLayout, "Composite", kCompositeId);
    AddRadio(m_sources, sourceLayout, "S-Video", kSVideoId);

    auto* audioBox = new QGroupBox(QStringLiteral("TV Audio"));
    auto* audioLayout = new QVBoxLayout(audioBox);
    m_mute = new QCheckBox(QStringLiteral("Mute"));
    m_mute->setObjectName(QStringLiteral("control1008"));
    audioLayout->addWidget(m_mute);

    auto* right = new QVBoxLayout;
    right->addWidget(sourceBox);
    right->addWidget(audioBox);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(standardBox);
    layout->addLayout(right);

    // Mute stays off until a refresh or a click makes the tuner the source.
    m_mute->setEnabled(false);
    // idClicked reports user clicks only, so the setChecked calls in ShowChecked do not come back
    // through this handler.
    connect(m_sources, &QButtonGroup::idClicked, this, [this](int id) {
        ReadButtons();
        m_form->SelectSource(id == kTvTunerId  ? SourceButton::TvTuner
                             : id == kSVideoId ? SourceButton::SVideo
                                               : SourceButton::Composite);
        m_mute->setEnabled(m_form->MuteEnabled());
    });
}

// Defined here because the header only forward-declares the types behind the unique_ptr members,
// and deleting them needs the full types.
VideoSourcePage::~VideoSourcePage() = default;

void VideoSourcePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void VideoSourcePage::refresh()
{
    // Fields the refresh cannot read keep what the controls show now, such as the mute tick when
    // the input read fails.
    ReadButtons();
    m_form->Refresh();
    ShowForm();
}

void VideoSourcePage::apply()
{
    ReadButtons();
    m_form->Apply();
}

void VideoSourcePage::ReadButtons()
{
    // checkedId is -1 when no button is checked; the form's standard then stays as it is, so an
    // unread one remains empty and is not sent.
    switch (m_standards->checkedId()) {
    case kNtscId: m_form->SelectStandard(StandardButton::Ntsc); break;
    case kPalId: m_form->SelectStandard(StandardButton::Pal); break;
    case kPalMId: m_form->SelectStandard(StandardButton::PalM); break;
    case kPalNId: m_form->SelectStandard(StandardButton::PalN); break;
    case kSecamId: m_form->SelectStandard(StandardButton::Secam); break;
    default: break;
    }
    m_form->SetMuteChecked(m_mute->isChecked());
}

void VideoSourcePage::ShowForm()
{
    setEnabled(m_form->PageEnabled());
    // A disabled page keeps its last buttons, greyed out.
    if (!m_form->PageEnabled()) return;
    auto standard = m_form->Standard();
    ShowChecked(m_standards, standard ? std::optional<int>(IdOf(*standard)) : std::nullopt);
    // An unknown source leaves the source buttons untouched.
    if (auto source = m_form->Source()) ShowChecked(m_sources, IdOf(*source));
    m_mute->setEnabled(m_form->MuteEnabled());
    m_mute->setChecked(m_form->MuteChecked());
}

}  // namespace quil::proppage
