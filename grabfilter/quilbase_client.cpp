/*
 * Packs each command form into a GrabRequest and emits it as an action signal on the element,
 * whose handler's HRESULT comes back as the result. Pins are found by turning an index into a pad
 * name.
 */
#include "grabfilter/quilbase_client.h"

#include "grabfilter/grab_request.h"

namespace {

HRESULT Send(GstElement* filter, const GrabRequest& request)
{
    if (!filter) return E_POINTER;
    // Looked up by name: the element's code lives in the plugin module, not
    // in the caller, so its type cannot be named here.
    if (g_signal_lookup(kGrabCommandSignal, G_OBJECT_TYPE(filter)) == 0) return E_NOINTERFACE;
    gint result = E_FAIL;
    g_signal_emit_by_name(filter, kGrabCommandSignal, &request, &result);
    return result;
}

}  // namespace

HRESULT QuilBaseCommand(GstElement* filter, const IID& command, void* value)
{
    GrabRequest request;
    request.command = &command;
    request.value = value;
    // The request can live on this stack frame because signal emission is synchronous: the handler
    // has finished with it when Send returns.
    return Send(filter, request);
}

// A literal nullptr converts equally well to void* and to GrabCallback, so without this overload
// such a call would be ambiguous.
HRESULT QuilBaseCommand(GstElement* filter, const IID& command, std::nullptr_t)
{
    return QuilBaseCommand(filter, command, static_cast<void*>(nullptr));
}

HRESULT QuilBaseCommand(GstElement* filter, const IID& command, void* buffer, std::size_t capacity)
{
    GrabRequest request;
    request.command = &command;
    request.value = buffer;
    request.capacity = capacity;
    request.hasCapacity = true;
    return Send(filter, request);
}

HRESULT QuilBaseCommand(GstElement* filter, const IID& command, GrabCallback callback)
{
    GrabRequest request;
    request.command = &command;
    request.callback = callback;
    return Send(filter, request);
}

const char* QuilBasePinName(int index)
{
    if (index < 0 || index >= kQuilBasePinCount) return nullptr;
    if (index < kGrabStreamCount) return kGrabInputPinNames[static_cast<std::size_t>(index)];
    // Outputs follow the four inputs: index 5 gives 5 - 4 = 1, the capture output.
    return kGrabOutputPinNames[static_cast<std::size_t>(index - kGrabStreamCount)];
}

GstPad* QuilBaseGetPin(GstElement* filter, int index)
{
    const char* name = QuilBasePinName(index);
    if (!filter || !name) return nullptr;
    if (g_signal_lookup(kGrabCommandSignal, G_OBJECT_TYPE(filter)) == 0) return nullptr;
    return gst_element_get_static_pad(filter, name);
}
