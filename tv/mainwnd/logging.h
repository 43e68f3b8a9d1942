// The log category of the TV viewer (tavrel): QT_LOGGING_RULES="quil.viewer=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcViewer, "quil.viewer")
