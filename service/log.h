// The device service's log: GLib's structured log in the domain
// "quil-service", so every line carries its source place and reaches the
// journal when the service runs under systemd (standard error otherwise).
// Quiet unless switched on, as GLib leaves info and debug lines out:
//   G_MESSAGES_DEBUG=quil-service usbhv3310
// Include it before any other GLib header of the file.
#pragma once

// The project's types come before GLib's, which defines TRUE and FALSE as
// macros only where they are not yet defined.
#include "platform/types.h"

#define G_LOG_USE_STRUCTURED 1
#undef G_LOG_DOMAIN
#define G_LOG_DOMAIN "quil-service"
#include <glib.h>
