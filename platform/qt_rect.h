// The platform's rectangles (right and bottom exclusive) as Qt's, for the
// windows that lay themselves out in RECTs.
#pragma once

#include "platform/types.h"

#include <QRect>

namespace quil {

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace quil
