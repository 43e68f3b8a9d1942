/*
 * Turns one request into a single call on one of the four taps: the identifier is looked up for
 * its stream and kind, and the kind decides which request fields are checked before that tap is
 * touched. A refused request therefore leaves earlier settings in place.
 */
#include "grabfilter/grab_channel.h"

HRESULT GrabChannel::Execute(const GrabRequest& request)
{
    if (!request.command) return E_POINTER;
    auto command = FindGrabCommand(*request.command);
    if (!command) return E_NOINTERFACE;
    GrabTap& tap = Tap(command->stream);

    switch (command->kind) {
    case GrabCommandKind::GrabOn: tap.SetOn(true); return S_OK;
    case GrabCommandKind::GrabOff: tap.SetOn(false); return S_OK;
    case GrabCommandKind::Buffer:
        // Null is tested before capacity, so a null buffer without a capacity answers E_POINTER.
        if (!request.value) return E_POINTER;
        if (!request.hasCapacity) return E_INVALIDARG;
        tap.SetBuffer(request.value, request.capacity);
        return S_OK;
    case GrabCommandKind::Length:
        if (!request.value) return E_POINTER;
        tap.SetLengthSlot(static_cast<DWORD*>(request.value));
        return S_OK;
    case GrabCommandKind::Callback:
        if (!request.callback) return request.value ? E_INVALIDARG : E_POINTER;
        tap.SetCallback(request.callback);
        return S_OK;
    }
    return E_NOINTERFACE;
}
