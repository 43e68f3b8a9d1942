// The log category of the video settings program: QT_LOGGING_RULES="quil.videosettings=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcVideoSettings, "quil.videosettings")
