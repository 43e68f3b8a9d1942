/*
 * Gives the shared panel state its starting values: TV mode, no dialog.
 */
#include "tv/mainwnd/panelstate.h"

int g_nPanelKind = PANEL_TV;
int g_nPanelButtonState = 0;
int g_nTvPadState = 0;
int g_nVcrPadState = 0;
RECT g_rcPanel{};
int g_bDialogOpen = 0;
int g_bTvMode = 1;
int g_bFullScreenBarHidden = 0;
