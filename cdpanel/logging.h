// The log category of the CD-audio panel (rondisc): QT_LOGGING_RULES="quil.cdpanel=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcCdPanel, "quil.cdpanel")
