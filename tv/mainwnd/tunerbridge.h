// The channels' tuner object behind the window's tuner interface: it lives
// as long as the hardware object, and is the viewer's g_pTVTuner meanwhile.
#pragma once

#include "tv/mainwnd/viewservices.h"

#include <memory>

class CMorvixdll;
class CViewFrame;

std::unique_ptr<IViewTuner> CreateTVTuner(CViewFrame& frame, CMorvixdll& hardware, IViewServices& services);
