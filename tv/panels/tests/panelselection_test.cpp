// The one switch that decides which panel shows: from every start state
// (each panel on the screen, several left on it by older roads, none, the
// panel put away) every road leaves exactly the panel it asked for on the
// screen, hides the others before it shows that one, and sets the kind, the
// TV or FM mode and whether the window's panel is up.
#include "tv/panels/panelselection.h"

#include "tv/panels/panelglobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Windows that remember what is on the screen and in which order things
// happened.
class ScreenOfPanels : public IPanelWindowSet {
public:
    std::set<PanelClass> made;
    std::set<PanelClass> shown;
    std::vector<std::string> steps;
    // The kind each panel read as it was made.
    std::vector<int> kindAtCreate;

    bool Exists(PanelClass p) override { return made.count(p) != 0; }
    void Create(PanelClass p) override
    {
        made.insert(p);
        shown.insert(p);
        kindAtCreate.push_back(g_nPanelKind);
        steps.push_back("create");
    }
    void Show(PanelClass p) override
    {
        shown.insert(p);
        steps.push_back("show");
    }
    void Hide(PanelClass p) override
    {
        shown.erase(p);
        steps.push_back("hide");
    }
    void Activate(PanelClass) override { steps.push_back("activate"); }
};

struct Start {
    const char* name;
    std::set<PanelClass> made;
    std::set<PanelClass> shown;
    int kind;
    bool panelUp;
};

struct Road {
    const char* name;
    std::function<void(PanelSelection&)> run;
    std::optional<PanelClass> onScreen;  // what the road shows
    int kind;                            // -1: the start's kind stays
    int tvMode;                          // -1: stays
    int panelUp;                         // -1: stays
};

const std::vector<Start> kStarts{
    {"live TV panel", {PanelClass::TvBar}, {PanelClass::TvBar}, PANEL_TV, true},
    {"FM panel", {PanelClass::TvBar, PanelClass::FmBar}, {PanelClass::FmBar}, PANEL_FM, true},
    {"tuner recording panel", {PanelClass::TvBar, PanelClass::VcrTvBar}, {PanelClass::VcrTvBar}, PANEL_VCR, true},
    {"video recording panel", {PanelClass::VcrSeBar}, {PanelClass::VcrSeBar}, PANEL_VCR, true},
    {"video panel", {PanelClass::TvSeBar}, {PanelClass::TvSeBar}, PANEL_TV, true},
    {"no-FM recording panel", {PanelClass::NoFmVcrTvBar}, {PanelClass::NoFmVcrTvBar}, PANEL_VCR, true},
    {"full screen",
     {PanelClass::TvBar, PanelClass::FullScreenBar},
     {PanelClass::FullScreenBar},
     PANEL_FULLSCREEN,
     true},
    {"no panel made", {}, {}, PANEL_TV, false},
    {"panel put away", {PanelClass::TvBar, PanelClass::VcrSeBar}, {}, PANEL_TV, false},
    // What the older roads left: a panel stranded under another.
    {"two panels on the screen",
     {PanelClass::VcrSeBar, PanelClass::TvBar, PanelClass::FmBar},
     {PanelClass::VcrSeBar, PanelClass::TvBar},
     PANEL_TV,
     true},
};

const std::vector<Road> kRoads{
    {"to the live TV panel", [](PanelSelection& s) { s.Switch(PanelClass::TvBar); }, PanelClass::TvBar, PANEL_TV, 1, 1},
    {"to the video panel", [](PanelSelection& s) { s.Switch(PanelClass::TvSeBar); }, PanelClass::TvSeBar, PANEL_TV, 1,
     1},
    {"to the tuner recording panel", [](PanelSelection& s) { s.Switch(PanelClass::VcrTvBar); }, PanelClass::VcrTvBar,
     PANEL_VCR, 1, 1},
    {"to the video recording panel", [](PanelSelection& s) { s.Switch(PanelClass::VcrSeBar); }, PanelClass::VcrSeBar,
     PANEL_VCR, 1, 1},
    {"to the no-FM live panel", [](PanelSelection& s) { s.Switch(PanelClass::NoFmTvBar); }, PanelClass::NoFmTvBar,
     PANEL_TV, 1, 1},
    {"to the FM panel", [](PanelSelection& s) { s.Switch(PanelClass::FmBar); }, PanelClass::FmBar, PANEL_FM, 0, 1},
    {"to the full-screen strip", [](PanelSelection& s) { s.Switch(PanelClass::FullScreenBar); },
     PanelClass::FullScreenBar, PANEL_FULLSCREEN, -1, -1},
    {"CD mode", [](PanelSelection& s) { s.HideAll(); }, std::nullopt, -1, -1, -1},
    {"panel button off", [](PanelSelection& s) { s.PanelDown(); }, std::nullopt, -1, -1, 0},
    {"full screen left with the panel away", [](PanelSelection& s) { s.ShowNone(PANEL_TV); }, std::nullopt, PANEL_TV,
     -1, -1},
};

TEST(PanelSelectionTest, EveryRoadFromEveryStartShowsExactlyItsPanel)
{
    for (const Start& start : kStarts) {
        for (const Road& road : kRoads) {
            const std::string what = std::string(start.name) + " / " + road.name;
            ScreenOfPanels screen;
            screen.made = start.made;
            screen.shown = start.shown;
            PanelSelection selection(screen);
            // Put the selection in the start state the way the viewer does.
            if (start.panelUp) {
                selection.Switch(PanelClass::TvBar);
                if (!start.made.count(PanelClass::TvBar)) screen.made.erase(PanelClass::TvBar);
            }
            screen.shown = start.shown;
            g_nPanelKind = start.kind;
            g_bTvMode = start.kind == PANEL_FM ? 0 : 1;
            screen.steps.clear();
            screen.kindAtCreate.clear();
            int changes = 0;
            selection.OnChanged([&] { ++changes; });

            road.run(selection);

            const std::set<PanelClass> expected =
                road.onScreen ? std::set<PanelClass>{*road.onScreen} : std::set<PanelClass>{};
            EXPECT_EQ(screen.shown, expected) << what;
            EXPECT_EQ(selection.Shown(), road.onScreen) << what;
            EXPECT_EQ(g_nPanelKind, road.kind >= 0 ? road.kind : start.kind) << what;
            EXPECT_EQ(g_bTvMode, road.tvMode >= 0 ? road.tvMode : (start.kind == PANEL_FM ? 0 : 1)) << what;
            EXPECT_EQ(selection.PanelUp(), road.panelUp >= 0 ? road.panelUp == 1 : start.panelUp) << what;
            EXPECT_EQ(changes, 1) << what;
            // Hidden before shown: the target is the last thing on the screen.
            if (road.onScreen) {
                ASSERT_GE(screen.steps.size(), 2u) << what;
                const std::string& last = screen.steps[screen.steps.size() - 2];
                EXPECT_TRUE(last == "show" || last == "create") << what;
                EXPECT_EQ(screen.steps.back(), "activate") << what;
                // A panel made now sees its own kind as it starts.
                for (int kind : screen.kindAtCreate) EXPECT_EQ(kind, PanelKindOf(*road.onScreen)) << what;
            }
        }
    }
}

TEST(PanelSelectionTest, AnExistingPanelIsShownAgainNotMadeTwice)
{
    ScreenOfPanels screen;
    PanelSelection selection(screen);
    selection.Switch(PanelClass::TvBar);
    selection.Switch(PanelClass::VcrTvBar);
    selection.Switch(PanelClass::TvBar);
    EXPECT_EQ(screen.steps, (std::vector<std::string>{"create", "activate", "hide", "create", "activate", "hide",
                                                      "show", "activate"}));
}

TEST(PanelSelectionTest, KindsOfEveryClass)
{
    EXPECT_EQ(PanelKindOf(PanelClass::TvBar), PANEL_TV);
    EXPECT_EQ(PanelKindOf(PanelClass::NoFmTvSeBar), PANEL_TV);
    EXPECT_EQ(PanelKindOf(PanelClass::NoFmVcrSeBar), PANEL_VCR);
    EXPECT_EQ(PanelKindOf(PanelClass::VcrTvBar), PANEL_VCR);
    EXPECT_EQ(PanelKindOf(PanelClass::FmBar), PANEL_FM);
    EXPECT_EQ(PanelKindOf(PanelClass::FullScreenBar), PANEL_FULLSCREEN);
}

}  // namespace
