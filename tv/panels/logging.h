// The panels' log category (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcPanels, "quil.panels")
