// Which of the viewer's panels shows, decided in one place. Every road that
// changes the panel (a panel's own buttons and keys, the main window's panel
// button, full screen, the remote, the CD panel's mode switches, scheduled
// jobs) asks this owner, which hides every other panel before it shows the
// new one, so no panel is ever left on the screen by a road that did not
// know of it. It alone writes g_nPanelKind and g_bTvMode, and it keeps
// whether the window's panel is up (m_bPanelVisible), which the main
// window's panel button, full screen and the window-size button read.
#pragma once

#include "tv/res/panel_layout.h"

#include <functional>
#include <optional>
#include <vector>

// The panel windows as the owner drives them.
class IPanelWindowSet {
public:
    virtual ~IPanelWindowSet() = default;
    virtual bool Exists(PanelClass panel) = 0;
    // Makes the panel object; it opens shown at g_rcPanel.
    virtual void Create(PanelClass panel) = 0;
    // Moves an existing panel to its place and shows it.
    virtual void Show(PanelClass panel) = 0;
    virtual void Hide(PanelClass panel) = 0;
    // The active window with the keyboard focus.
    virtual void Activate(PanelClass panel) = 0;
};

// Every panel class of the viewer.
inline constexpr PanelClass kEveryPanelClass[] = {
    PanelClass::TvBar,    PanelClass::NoFmTvBar,     PanelClass::TvSeBar,  PanelClass::NoFmTvSeBar,
    PanelClass::VcrTvBar, PanelClass::NoFmVcrTvBar,  PanelClass::VcrSeBar, PanelClass::NoFmVcrSeBar,
    PanelClass::FmBar,    PanelClass::FullScreenBar,
};

// The kind (g_nPanelKind) a panel class shows.
int PanelKindOf(PanelClass panel);

class PanelSelection {
public:
    explicit PanelSelection(IPanelWindowSet& windows) : m_windows(windows) {}
    PanelSelection(const PanelSelection&) = delete;
    PanelSelection& operator=(const PanelSelection&) = delete;

    // The one switch: every other panel hidden, the kind (and TV or FM
    // mode) of the target, the target shown (made on first use) and
    // activated. A live, recording or FM panel puts the window's panel up;
    // the full-screen strip leaves that as it was, so leaving full screen
    // brings back what the person had.
    void Switch(PanelClass target);
    // No panel on the screen, the kind and the panel's state kept (the CD
    // mode, a window going away).
    void HideAll();
    // The person put the panel away (the window's panel button).
    void PanelDown();
    // No panel on the screen in this kind (full screen left with the panel
    // down); whether the panel is up is kept.
    void ShowNone(int kind);

    // Every panel object was deleted (the window's end): a new window
    // starts with no panel up.
    void PanelsGone();

    int Kind() const;
    // m_bPanelVisible.
    bool PanelUp() const { return m_panelUp; }
    // The panel the last switch showed, none after HideAll, PanelDown or
    // ShowNone.
    std::optional<PanelClass> Shown() const { return m_shown; }

    // Called after every change (the window repaints its panel button).
    void OnChanged(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }
    void ClearListeners() { m_listeners.clear(); }

private:
    void HideAllBut(std::optional<PanelClass> keep);
    void Changed();

    IPanelWindowSet& m_windows;
    bool m_panelUp = false;
    std::optional<PanelClass> m_shown;
    std::vector<std::function<void()>> m_listeners;
};
