// What a client hands the frame-grab element with one command: the command
// identifier and its value. Client and element are built from this one
// definition; it crosses only inside one process.
#pragma once

#include "grabfilter/grab_tap.h"
#include "platform/guid.h"

#include <cstddef>

struct GrabRequest {
    const IID* command = nullptr;
    void* value = nullptr;            // buffer or DWORD length slot
    GrabCallback callback = nullptr;  // for the callback commands
    std::size_t capacity = 0;         // bytes the buffer holds
    bool hasCapacity = false;
};

// Name of the element's action signal that carries a GrabRequest* and
// answers an HRESULT.
inline constexpr char kGrabCommandSignal[] = "grab-command";
