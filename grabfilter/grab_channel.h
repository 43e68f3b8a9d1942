// The four grab taps of the frame-grab element and the command channel that
// configures them.
#pragma once

#include "common/grabfilter_ids.h"
#include "grabfilter/grab_request.h"
#include "grabfilter/grab_tap.h"

#include <array>

class GrabChannel {
public:
    // S_OK; E_POINTER for a null value (except grab on/off, whose value is
    // ignored); E_INVALIDARG for a buffer without its capacity or a callback
    // command given a data pointer; E_NOINTERFACE for an unknown identifier.
    HRESULT Execute(const GrabRequest& request);

    GrabTap& Tap(GrabStream stream) { return m_taps[static_cast<std::size_t>(stream)]; }

private:
    std::array<GrabTap, kGrabStreamCount> m_taps;
};
