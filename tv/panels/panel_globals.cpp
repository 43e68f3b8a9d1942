/*
 * Gives the shared panel state its start values: live TV, no dialog open.
 */
#include "tv/panels/panelglobals.h"

int g_nPanelKind = PANEL_TV;
int g_nPanelButtonState = PANEL_BUTTON_FREE;
int g_bDialogOpen = 0;
RECT g_rcPanel{};
int g_nTvPadState = 0;
int g_nVcrPadState = 0;
int g_bTvMode = 1;
int g_bFullScreenBarHidden = 0;
