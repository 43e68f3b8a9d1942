// The log category of the picture album: QT_LOGGING_RULES="quil.album=true"
// switches it on (platform/logging.h).
#pragma once

#include "platform/logging.h"

QUIL_LOGGING_CATEGORY(lcAlbum, "quil.album")
