// Panel state shared by the main window and every panel, defined once in
// panel_globals.cpp.
#pragma once

#include "platform/types.h"

inline constexpr int PANEL_TV = 0;
inline constexpr int PANEL_VCR = 1;
inline constexpr int PANEL_FM = 2;
inline constexpr int PANEL_FULLSCREEN = 4;

// g_nPanelButtonState: the visible panel's mouse state.
inline constexpr int PANEL_BUTTON_ACTED = 0;  // an action has just run
inline constexpr int PANEL_BUTTON_HELD = 1;
inline constexpr int PANEL_BUTTON_HOVER = 2;
inline constexpr int PANEL_BUTTON_FREE = 3;  // over no button: a press drags

// Kind of the active panel. No kind 3 is ever set: the CD mode keeps the
// kind it was started from.
extern int g_nPanelKind;
extern int g_nPanelButtonState;
// 1 while a modal dialog is up (Capture Dialog, Select Skin, About...);
// panels then ignore mouse and keys.
extern int g_bDialogOpen;
// Where panels open.
extern RECT g_rcPanel;
// Family and number-pad state of the live and recording TV panels:
// 0, 1 the family with the FM button; 2, 3 the family without it.
extern int g_nTvPadState;
extern int g_nVcrPadState;
// 1 TV or recording mode, 0 FM mode.
extern int g_bTvMode;
// 1 while the full-screen strip is hidden by a click on the picture.
extern int g_bFullScreenBarHidden;
