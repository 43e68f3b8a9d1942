// How a program reaches the box's capture filter (the IBaseFilter whose
// IKsPropertySet talks to the driver) from the capture source element: the
// element's read-only pointer property of this name. The element owns the
// filter; a caller that keeps it past the element's life AddRefs it.
#pragma once

inline constexpr char kCaptureFilterProperty[] = "capture-filter";
