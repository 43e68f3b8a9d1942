// The capture graph's video standard and picture controls, set on the box
// through its capture filter's property interface.
#include "tv/mainwnd/videocontrols.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/capturegraph_parts.h"

#include "common/propsets.h"
#include "platform/com.h"

#include <cstdint>

using namespace capturegraph_detail;

// A successful QueryInterface adds a reference, which passes to the caller, who must release it.
// Null covers three cases alike: no capture filter, none found for the element, or a filter
// without this interface.
IKsPropertySet* CCaptureGraph::PropertySet() const
{
    if (!m_captureFilter) return nullptr;
    IBaseFilter* filter = m_elements->CaptureFilterOf(m_captureFilter);
    void* properties = nullptr;
    if (!filter || FAILED(filter->QueryInterface(IID_IKsPropertySet, &properties))) return nullptr;
    return static_cast<IKsPropertySet*>(properties);
}

BOOL CaptureVideoControls::SetVideoStandard(int index)
{
    // Standards are counted from 1 and the table from 0, so index 1 takes kVideoStandardValues[0].
    // 0 is refused: it is GetVideoStandard's answer for no known standard.
    if (index < 1 || index > kGraphStandardCount) return FALSE;
    IKsPropertySet* properties = m_propertySet();
    if (!properties) return FALSE;
    KSPROPERTY_VIDEODECODER_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEODECODER;
    record.Property.Id = KSPROPERTY_VIDEODECODER_STANDARD;
    record.Property.Flags = KSPROPERTY_TYPE_SET;
    record.Value = kVideoStandardValues[index - 1];
    // The same record serves as both the instance data and the property data of the call, so it
    // carries the request and the value together.
    HRESULT hr = properties->Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, &record,
                                 sizeof record, &record, sizeof record);
    properties->Release();
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

// Answers with the index SetVideoStandard takes, found by looking the box's value up in the same
// table. 0 means no box, a refused request or a value outside the table.
int CaptureVideoControls::GetVideoStandard()
{
    IKsPropertySet* properties = m_propertySet();
    if (!properties) return 0;
    KSPROPERTY_VIDEODECODER_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEODECODER;
    record.Property.Id = KSPROPERTY_VIDEODECODER_STANDARD;
    record.Property.Flags = KSPROPERTY_TYPE_GET;
    DWORD returned = 0;
    HRESULT hr = properties->Get(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, &record,
                                 sizeof record, &record, sizeof record, &returned);
    // Released before the result is looked at, so the early return on failure leaks no reference.
    properties->Release();
    if (FAILED(hr)) return 0;
    for (int i = 0; i < kGraphStandardCount; ++i)
        if (kVideoStandardValues[i] == record.Value) return i + 1;
    return 0;
}

namespace {

constexpr char kNoColorControl[] = "Can not create color control interface.";

HRESULT SetProcAmp(IKsPropertySet* properties, DWORD id, long value)
{
    KSPROPERTY_VIDEOPROCAMP_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
    record.Property.Id = id;
    record.Property.Flags = KSPROPERTY_TYPE_SET;
    // The record holds 32 bits, while long has 64 on 64-bit Linux; the cast keeps the lower half.
    record.Value = static_cast<std::int32_t>(value);
    record.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    return properties->Set(PROPSETID_VIDCAP_VIDEOPROCAMP, id, &record, sizeof record, &record, sizeof record);
}

}  // namespace

// TRUE says only that the index was in range and the interface was there, not that the device took
// the value.
BOOL CaptureVideoControls::SetColorControl(int index, long value)
{
    if (index < kColorBrightness || index > kColorDefaults) return FALSE;
    IKsPropertySet* properties = m_propertySet();
    if (!properties) {
        ShowGraphMessage(kNoColorControl);
        return FALSE;
    }
    // A value the device refuses is not reported, as the dialog expects.
    if (index == kColorDefaults) {
        // The defaults are fixed here, not asked from the device, and the caller's value is
        // ignored. Each is sent by itself, so one refused leaves the others to be set.
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 128);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_CONTRAST, 8);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_SATURATION, 8);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_HUE, 128);
    } else {
        // The index is used directly as the device's property id, here and in GetColorControl, so
        // the kColor constants for single controls must keep the values of those ids.
        SetProcAmp(properties, static_cast<DWORD>(index), value);
    }
    properties->Release();
    return TRUE;
}

long CaptureVideoControls::GetColorControl(int index)
{
    // An index out of range gives -1 silently; a missing interface or a refused request gives -1
    // with a message.
    if (index < kColorBrightness || index > kColorSaturation) return -1;
    IKsPropertySet* properties = m_propertySet();
    // Starts as a failure, so a missing interface takes the same path as a refused request and the
    // unfilled record is never read.
    HRESULT hr = E_NOINTERFACE;
    KSPROPERTY_VIDEOPROCAMP_S record;
    if (properties) {
        record.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
        record.Property.Id = static_cast<DWORD>(index);
        record.Property.Flags = KSPROPERTY_TYPE_GET;
        DWORD returned = 0;
        hr = properties->Get(PROPSETID_VIDCAP_VIDEOPROCAMP, static_cast<DWORD>(index), &record, sizeof record, &record,
                             sizeof record, &returned);
        properties->Release();
    }
    if (FAILED(hr)) {
        ShowGraphMessage(kNoColorControl);
        return -1;
    }
    return record.Value;
}

// The graph's own methods pass straight through and remember nothing, so each call asks for the
// property interface afresh.
BOOL CCaptureGraph::SetVideoStandard(int index) { return m_videoControls.SetVideoStandard(index); }

int CCaptureGraph::GetVideoStandard() { return m_videoControls.GetVideoStandard(); }

BOOL CCaptureGraph::SetColorControl(int index, long value) { return m_videoControls.SetColorControl(index, value); }

long CCaptureGraph::GetColorControl(int index) { return m_videoControls.GetColorControl(index); }
