// The log category of the tray companion (trobel): QT_LOGGING_RULES="quil.tray=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcTray, "quil.tray")
