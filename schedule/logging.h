// The log category of the schedule editor: QT_LOGGING_RULES="quil.schedule=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcSchedule, "quil.schedule")
