// The viewer's one panel switch as a panel's logic drives it: records every
// switch and takes the panel kind as the real selection does.
#pragma once

#include "tv/panels/panelglobals.h"
#include "tv/panels/panellogic.h"
#include "tv/panels/panelselection.h"

#include <functional>
#include <utility>
#include <vector>

class FakePanelSwitcher : public IPanelSwitcher {
public:
    // Every panel can show unless `canShow` says otherwise.
    explicit FakePanelSwitcher(std::function<bool(PanelClass)> canShow = [](PanelClass) { return true; })
        : m_canShow(std::move(canShow))
    {
    }

    std::vector<PanelClass> shown;
    std::vector<int> shownNone;

    bool CanShow(PanelClass c) override { return m_canShow(c); }
    // As the viewer's selection: the target's kind.
    void ShowPanel(PanelClass c) override
    {
        shown.push_back(c);
        g_nPanelKind = PanelKindOf(c);
    }
    void ShowNoPanel(int kind) override
    {
        shownNone.push_back(kind);
        g_nPanelKind = kind;
    }
    bool Exists(PanelClass) override { return false; }
    void UpdateChannelDisplay(PanelClass, int) override {}

private:
    std::function<bool(PanelClass)> m_canShow;
};
