// Panel state shared by the main window and every panel. The main window
// defines these with its own globals; panel_globals.cpp defines them for
// programs and tests that run the panels without it.
#pragma once

#include "platform/types.h"

inline constexpr int PANEL_TV = 0;
inline constexpr int PANEL_VCR = 1;
inline constexpr int PANEL_FM = 2;
inline constexpr int PANEL_FULLSCREEN = 4;

// g_nPanelButtonState: the visible panel's mouse state.
inline constexpr int PANEL_BUTTON_ACTED = 0; // an action has just run
inline constexpr int PANEL_BUTTON_HELD = 1;
inline constexpr int PANEL_BUTTON_HOVER = 2;
inline constexpr int PANEL_BUTTON_FREE = 3;  // over no button: a press drags

extern int g_nPanelKind;
extern int g_nPanelButtonState;
extern int g_bDialogOpen;
extern RECT g_rcPanel;
extern int g_nTvPadState;
extern int g_nVcrPadState;
extern int g_bTvMode;
extern int g_bFullScreenBarHidden;
