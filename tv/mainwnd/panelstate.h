// State the main window shares with its control panels: which kind of panel
// is active, where panels open, the mouse state of their buttons and the
// flags the panels' dialogs and mode buttons set.
#pragma once

#include "platform/types.h"

// Panel kinds (g_nPanelKind). No kind 3 is ever set: the CD mode keeps the
// kind it was started from.
inline constexpr int PANEL_TV = 0;
inline constexpr int PANEL_VCR = 1;
inline constexpr int PANEL_FM = 2;
inline constexpr int PANEL_FULLSCREEN = 4;

extern int g_nPanelKind;
// 0 idle after an action, 1 a button held, 2 pointer over a button, 3 over none.
extern int g_nPanelButtonState;
// Family and number-pad state of the live and recording TV panels:
// 0, 1 the family with the FM button; 2, 3 the family without it.
extern int g_nTvPadState;
extern int g_nVcrPadState;
extern RECT g_rcPanel;
// 1 while a modal dialog opened from a panel is up; panels then ignore input.
extern int g_bDialogOpen;
// 1 TV or recording mode, 0 FM mode.
extern int g_bTvMode;
// 1 while the full-screen strip is hidden by a click on the picture.
extern int g_bFullScreenBarHidden;
