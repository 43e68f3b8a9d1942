// How a program drives a `quilbase` element it made with
// gst_element_factory_make("quilbase", ...): the grab commands (identifiers
// in common/grabfilter_ids.h) and its pins by index.
#pragma once

#include "common/grabfilter_ids.h"
#include "grabfilter/grab_tap.h"
#include "platform/types.h"

#include <cstddef>
#include <gst/gst.h>

// Grab on/off (value ignored) and length commands (value: a DWORD*).
// Results: S_OK; E_POINTER for a null value except grab on/off; E_POINTER
// for a null filter; E_NOINTERFACE for an unknown identifier or an element
// that is not a `quilbase`.
HRESULT QuilBaseCommand(GstElement* filter, const IID& command, void* value);
HRESULT QuilBaseCommand(GstElement* filter, const IID& command, std::nullptr_t);

// Buffer commands: the buffer and the number of bytes it holds. A sample
// larger than that is not copied; its length is still stored and the
// callback is not called. A buffer command without a capacity (the
// one-value form above) answers E_INVALIDARG.
HRESULT QuilBaseCommand(GstElement* filter, const IID& command, void* buffer, std::size_t capacity);

// Callback commands: called on the streaming thread after each copy.
HRESULT QuilBaseCommand(GstElement* filter, const IID& command, GrabCallback callback);

// Pins in index order: PreviewIn, CaptureIn, StillImageIn, VBIIn,
// PreviewOut, CaptureOut, StillImageOut, VBIOut.
inline constexpr int kQuilBasePinCount = 8;

// The pin's name; null outside 0-7.
const char* QuilBasePinName(int index);

// The pad of that pin with a reference the caller releases (gst_object_unref);
// null outside 0-7 or for anything but a `quilbase`.
GstPad* QuilBaseGetPin(GstElement* filter, int index);
