// Qt's key events as the window's virtual-key codes (viewkey::), so every
// window of the viewer hands the same codes to the key tables.
#pragma once

#include "platform/types.h"

class QKeyEvent;

// 0 for a key the viewer does not use.
UINT VirtualKeyOf(const QKeyEvent* event);
