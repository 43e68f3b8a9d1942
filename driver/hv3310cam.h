// The capture driver's device: its context, the property dispatcher, and
// the chip set-up, capture start and capture stop sequences.
#pragma once

#include "driver/camdevice.h"
#include "driver/transport/usb_transport.h"
#include "platform/guid.h"
#include "platform/types.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// State kept by the streaming path (packets, frames, decoder, converters);
// defined there. Held here so the device owns it.
struct HV3310_STREAM_STATE;
// State kept by the registry persistence; defined there.
struct HV3310_REGISTRY_STATE;

inline constexpr int HV3310_REGISTER_COUNT = 128;

// The chip registers the set-up, capture start and capture stop sequences
// name, and the bits those sequences change.
enum HV3310_REGISTER : WORD {
    HV3310_REG_CONTROL = 0,
    HV3310_REG_I2C_PINS = 1,
    HV3310_REG_SETUP_IMAGE = 3,  // written with its image (0x4A5D) at set-up
    HV3310_REG_WINDOW_H_START = 16,
    HV3310_REG_WINDOW_V_START = 17,
    HV3310_REG_WINDOW_H_LENGTH = 18,
    HV3310_REG_WINDOW_V_END = 19,
    HV3310_REG_CAPTURE_WIDTH = 20,
    HV3310_REG_CAPTURE_LINES = 21,
    HV3310_REG_CAPTURE_CONTROL = 22,
    HV3310_REG_MEMORY_LAYOUT_FIRST = 32,  // 32-45: buffer addresses and line lengths
    HV3310_REG_MEMORY_LAYOUT_LAST = 45,
    HV3310_REG_COMPRESSION_WIDTH = 48,
    HV3310_REG_COMPRESSION_LINES = 49,
    HV3310_REG_JPEG_START = 50,  // and 51
    HV3310_REG_JPEG_END = 52,    // and 53
    HV3310_REG_54 = 54,          // read back after capture start; its meaning is the chip's
    HV3310_REG_VERTICAL_SCALE = 56,
    HV3310_REG_COMPRESSION_CONTROL = 57,
    HV3310_REG_TRANSFER_CONTROL = 60,
    HV3310_REG_FRAME_WORDS = 61,  // and 62
    HV3310_REG_FRAME_WORDS_HIGH = 62,
    HV3310_REG_LUMA_TABLE = 64,    // 64-95
    HV3310_REG_CHROMA_TABLE = 96,  // 96-127
};

inline constexpr WORD HV3310_CONTROL_SET_UP = 0x0010;          // set at stream set-up
inline constexpr WORD HV3310_CONTROL_POWERED = 0x4000;         // cleared while the power-up initialisation runs
inline constexpr WORD HV3310_CONTROL_STOP_PULSE = 0x0006;      // pulsed at capture stop
inline constexpr WORD HV3310_I2C_PINS_SERIAL_ENGINE = 0x0020;  // the engine drives the pins
inline constexpr WORD HV3310_CAPTURE_RUNNING = 0x8000;
inline constexpr WORD HV3310_COMPRESSION_JPEG_ON = 0x0002;
inline constexpr WORD HV3310_COMPRESSION_AT_SET_UP = 0x0010;  // compression off while the chip is set up
inline constexpr WORD HV3310_TRANSFER_RUNNING = 0x8A05;
inline constexpr WORD HV3310_TRANSFER_STOPPED = 0x0A05;

struct HV3310_DEVICE_CONTEXT : quil::CamDevice {
    char signature[4] = {};
    WORD reg22Image = 0;  // capture control written by this stream
    WORD reg57Image = 0;  // compression control written by this stream
    DWORD width = 0;
    DWORD height = 0;
    DWORD planes = 0;
    DWORD bitCount = 0;
    DWORD compression = 0;  // FOURCC, 0 for RGB
    DWORD imageSize = 0;
    BYTE alternateSetting = 0;  // of the video interface
    DWORD maxPacketSize = 0;    // of the selected setting's first pipe
    LONG brightness = 128;
    LONG contrast = 8;
    LONG saturation = 8;
    LONG hue = 128;
    LONG quality = 10000;
    DWORD qualityIndex = 4;
    DWORD videoStandard = 0x1;  // KS_AnalogVideo_NTSC_M
    DWORD secamFlag = 0;
    DWORD inputFlag = 0;
    LONG registryApplyMode = -1;
    BYTE firstInitialisation = 0;

    // Chip register images (initial: register 3 = 0x4A5D, 55 = 0x0401).
    std::array<WORD, HV3310_REGISTER_COUNT> regImages = MakeInitialImages();

    // The box this device talks to.
    quil::usb::UsbTransport* transport = nullptr;
    // One bus transaction at a time: every vendor-request sequence that must
    // not interleave with another (I2C transfers, read-modify-writes) holds it.
    std::recursive_mutex busLock;

    // Where a recorded tuner, input or sound write goes (the registry
    // persistence sets it; nothing is recorded while it is empty).
    std::function<void(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)> tunerWriteRecorder;

    std::shared_ptr<HV3310_STREAM_STATE> stream;
    std::shared_ptr<HV3310_REGISTRY_STATE> registry;

    static std::array<WORD, HV3310_REGISTER_COUNT> MakeInitialImages()
    {
        std::array<WORD, HV3310_REGISTER_COUNT> images{};
        images[3] = 0x4A5D;
        images[55] = 0x0401;
        return images;
    }
};

// Property requests: set or get of (set, id) with the record by value.
// Undeclared sets or ids answer STATUS_NOT_SUPPORTED; a record shorter than
// the property's size answers STATUS_BUFFER_TOO_SMALL.
NTSTATUS HV3310CAM_PropertyRequest(HV3310_DEVICE_CONTEXT& ctx, bool isSet, const GUID& set, DWORD id, void* data,
                                   DWORD dataLength, DWORD* returned);
// KSPROPERTY_SUPPORT_GET / _SET of a declared property; 0 when undeclared.
DWORD HV3310CAM_PropertySupport(const GUID& set, DWORD id);
bool HV3310CAM_IsPropertySetDeclared(const GUID& set);

// Register images of the stream whose width, height and image size the
// context holds, under the current standard; also the context's register-22
// and register-57 images.
void HV3310CAM_ComputeRegisterImages(HV3310_DEVICE_CONTEXT& ctx);
// Capture window images 16-19 for the current standard.
void HV3310CAM_ComputeWindowImages(HV3310_DEVICE_CONTEXT& ctx);
// Writes window registers 16-19 from their images, stopping at a failure.
NTSTATUS HV3310CAM_WriteWindowRegisters(HV3310_DEVICE_CONTEXT& ctx);

// Chip set-up sequence of a stream: pin register, control register,
// compression off, the power-up initialisation (given by the caller), then
// the register blocks from the images. STATUS_UNSUCCESSFUL when a block
// write failed.
NTSTATUS HV3310CAM_ChipSetup(HV3310_DEVICE_CONTEXT& ctx,
                             const std::function<void(HV3310_DEVICE_CONTEXT&)>& powerUpInitialisation);

NTSTATUS HV3310CAM_StartVideoCapture(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_StopVideoCapture(HV3310_DEVICE_CONTEXT& ctx);

// The writes that are recorded: four bytes to the tuner, an input mode to
// decoder sub-address 0x02, a source command "A", "B" or "C" to the sound
// processor.
bool HV3310CAM_IsRecordedWrite(BYTE address, const BYTE* data, DWORD count);
// Hook of the I2C write property: hands a successful write of a recorded
// shape to the device's recorder.
void HV3310CAM_RecordTunerWrite(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count);
