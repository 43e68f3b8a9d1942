#include "tv/panels/panelselection.h"

#include "tv/panels/panelglobals.h"

int PanelKindOf(PanelClass panel)
{
    switch (panel) {
    case PanelClass::VcrTvBar:
    case PanelClass::NoFmVcrTvBar:
    case PanelClass::VcrSeBar:
    case PanelClass::NoFmVcrSeBar: return PANEL_VCR;
    case PanelClass::FmBar: return PANEL_FM;
    case PanelClass::FullScreenBar: return PANEL_FULLSCREEN;
    default: return PANEL_TV;
    }
}

void PanelSelection::Switch(PanelClass target)
{
    HideAllBut(target);
    const int kind = PanelKindOf(target);
    // The kind comes first: a panel made now reads it as it starts (a
    // recording panel takes the recording layout).
    g_nPanelKind = kind;
    if (kind != PANEL_FULLSCREEN) {
        // Remote digits, channel keys, recall and scan follow the panel.
        g_bTvMode = kind == PANEL_FM ? 0 : 1;
        m_panelUp = true;
    }
    m_shown = target;
    if (m_windows.Exists(target))
        m_windows.Show(target);
    else
        m_windows.Create(target);
    m_windows.Activate(target);
    Changed();
}

void PanelSelection::HideAll()
{
    HideAllBut(std::nullopt);
    m_shown.reset();
    Changed();
}

void PanelSelection::PanelDown()
{
    HideAllBut(std::nullopt);
    m_shown.reset();
    m_panelUp = false;
    Changed();
}

void PanelSelection::ShowNone(int kind)
{
    HideAllBut(std::nullopt);
    m_shown.reset();
    g_nPanelKind = kind;
    Changed();
}

void PanelSelection::PanelsGone()
{
    m_shown.reset();
    m_panelUp = false;
}

int PanelSelection::Kind() const { return g_nPanelKind; }

void PanelSelection::HideAllBut(std::optional<PanelClass> keep)
{
    for (PanelClass panel : kEveryPanelClass)
        if (panel != keep && m_windows.Exists(panel)) m_windows.Hide(panel);
}

void PanelSelection::Changed()
{
    // A listener may switch again; it sees the state as it is now.
    const std::vector<std::function<void()>> listeners = m_listeners;
    for (const auto& listener : listeners) listener();
}
