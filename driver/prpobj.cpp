// The device's property table: the declared sets, their items and their handlers.
#include "driver/prpobj.h"

#include "common/propsets.h"

#include <array>

namespace {

// Declares which properties the device offers and which functions serve them. Each item gives an
// id, the size of its record and whether it can be read or set; kTable ties an item list to a
// property set GUID and its get and set handlers. A request is resolved in two steps,
// FindPropertySet for the GUID and then FindPropertyItem for the id within that entry. The
// handlers copy whole records without checking lengths, so the sizes declared here must match the
// structures they copy.
constexpr PropertyItem VideoStreamCompressionProperties[] = {
    {KSPROPERTY_VIDEOCOMPRESSION_GETINFO, sizeof(KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S), true, false},
    {KSPROPERTY_VIDEOCOMPRESSION_QUALITY, sizeof(KSPROPERTY_VIDEOCOMPRESSION_S), true, true},
};

constexpr PropertyItem VideoProcAmpProperties[] = {
    {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, sizeof(KSPROPERTY_VIDEOPROCAMP_S), true, true},
    {KSPROPERTY_VIDEOPROCAMP_CONTRAST, sizeof(KSPROPERTY_VIDEOPROCAMP_S), true, true},
    {KSPROPERTY_VIDEOPROCAMP_SATURATION, sizeof(KSPROPERTY_VIDEOPROCAMP_S), true, true},
    {KSPROPERTY_VIDEOPROCAMP_HUE, sizeof(KSPROPERTY_VIDEOPROCAMP_S), true, true},
};

// CAPS is read-only. A set of STATUS is accepted by its handler without any effect.
constexpr PropertyItem AnalogVideoDecoder[] = {
    {KSPROPERTY_VIDEODECODER_CAPS, sizeof(KSPROPERTY_VIDEODECODER_CAPS_S), true, false},
    {KSPROPERTY_VIDEODECODER_STANDARD, sizeof(KSPROPERTY_VIDEODECODER_S), true, true},
    {KSPROPERTY_VIDEODECODER_STATUS, sizeof(KSPROPERTY_VIDEODECODER_S), true, true},
};

// The items share one record type, whose Value field takes a different meaning for each id.
constexpr PropertyItem CustomProperties[] = {
    {2, sizeof(HV3310_CUSTOM_PROPERTY), true, true},
    {3, sizeof(HV3310_CUSTOM_PROPERTY), true, true},
    {VIDEO_CONTROL_SECAM, sizeof(HV3310_CUSTOM_PROPERTY), true, true},
    {VIDEO_CONTROL_INPUT, sizeof(HV3310_CUSTOM_PROPERTY), true, true},
    {VIDEO_CONTROL_AUDIO, sizeof(HV3310_CUSTOM_PROPERTY), true, true},
};

constexpr PropertyItem I2cCustomProperties[] = {
    {I2C_PROPERTY_WRITE, sizeof(I2C_REQUEST), true, true},
    {I2C_PROPERTY_READ, sizeof(I2C_REQUEST), true, true},
};

// This set has a null get handler in kTable, so its requests, register reads included, are served
// through the set path.
constexpr PropertyItem HV3310regCustomProperties[] = {
    {HV3310_REG_WRITE, sizeof(HV3310_REG_REQUEST), true, true},
    {HV3310_REG_READ, sizeof(HV3310_REG_REQUEST), true, true},
};

// Dispatch order: proc-amp, decoder, I2C, registers, board, compression.
const std::array<PropertySetEntry, 6> kTable{{
    {&PROPSETID_VIDCAP_VIDEOPROCAMP, VideoProcAmpProperties, &HV3310CAM_GetVideoProperty, &HV3310CAM_SetVideoProperty},
    {&PROPSETID_VIDCAP_VIDEODECODER, AnalogVideoDecoder, &AdapterGetAnalogVideoDecoderProperty,
     &AdapterSetAnalogVideoDecoderProperty},
    {&PROPSETID_I2C_CUSTOM_PROP, I2cCustomProperties, &HV3310CAM_GetI2cCustomProperty, &HV3310CAM_SetI2cCustomProperty},
    {&PROPSETID_HV3310REG_CUSTOM_PROP, HV3310regCustomProperties, nullptr, &HV3310CAM_SetHV3310regCustomProperty},
    {&PROPSETID_HV3310_CUSTOM_PROP, CustomProperties, &HV3310CAM_GetCustomProperty, &HV3310CAM_SetCustomProperty},
    {&PROPSETID_VIDCAP_VIDEOCOMPRESSION, VideoStreamCompressionProperties, &HV3310CAM_GetVideoCompressionProperty,
     &HV3310CAM_SetVideoCompressionProperty},
}};
}  // namespace

// The span views a table with static storage, so it and the entries it reaches stay valid for the
// life of the program.
std::span<const PropertySetEntry> AdapterPropertyTable() { return kTable; }

const PropertySetEntry* FindPropertySet(const GUID& set)
{
    // GUIDs are compared by value, so the caller may pass its own copy. The first match wins, and
    // null means the device does not have the set.
    for (const PropertySetEntry& e : kTable)
        if (*e.set == set) return &e;
    return nullptr;
}

const PropertyItem* FindPropertyItem(const PropertySetEntry& entry, DWORD id)
{
    // Ids are unique just within a set, so the search must stay inside the entry found for the
    // request's GUID. Null means the id is not declared there.
    for (const PropertyItem& item : entry.items)
        if (item.id == id) return &item;
    return nullptr;
}
