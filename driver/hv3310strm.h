// The capture stream: device start-up, stream set-up with bandwidth
// selection, the packet and frame callbacks and the quantisation tables the
// chip compresses with.
#pragma once

#include "driver/camdevice.h"
#include "driver/convert/map.h"
#include "driver/hv3310cam.h"
#include "driver/hv3310fmt.h"
#include "driver/jpeg/jdecomp.h"

#include <vector>

struct HV3310_STREAM_STATE {
    quil::JpegDecoder decoder;
    bool decoderReady = false;
    quil::ConverterTables tables;
    std::vector<BYTE> decodeBuffer;
    bool hjpg = false;
    quil::OutputFormat output = quil::OutputFormat::I420;
    bool chroma422 = false;
    bool configured = false;  // the interface copy of Configure exists
};

// Bytes the HJPG output adds to a frame: the DQT pair and the Huffman block.
inline constexpr DWORD HV3310_HJPG_TABLE_BYTES = 570;

NTSTATUS HV3310CAM_Initialize(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_UnInitialize(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_Configure(HV3310_DEVICE_CONTEXT& ctx);

// Stream set-up for `format` (an entry of the stream's table). On success
// *rawFrameLength is the raw buffer size the packet loop needs. A failed
// allocation answers STATUS_INSUFFICIENT_RESOURCES; a failed register write
// STATUS_UNSUCCESSFUL; when no alternate setting with bandwidth is
// accepted, STATUS_INSUFFICIENT_RESOURCES (a stream without bandwidth
// would never deliver).
NTSTATUS HV3310CAM_AllocateBandwidth(HV3310_DEVICE_CONTEXT& ctx, DWORD* rawFrameLength,
                                     const KS_DATAFORMAT_VIDEOINFOHEADER& format);
NTSTATUS HV3310CAM_FreeBandwidth(HV3310_DEVICE_CONTEXT& ctx);

// Capture stop followed by saving the picture settings.
NTSTATUS HV3310CAM_StopVideoCaptureAndSave(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_SaveState(HV3310_DEVICE_CONTEXT& ctx);
// Waits `waitMs` in ten steps through the clock, then answers not ready.
NTSTATUS HV3310CAM_RestoreState(HV3310_DEVICE_CONTEXT& ctx, DWORD waitMs = 10000);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_READY = static_cast<NTSTATUS>(0xC00000A3u);

// Loads the quality index's tables into the decoder and into chip
// registers 64-127; true when all 64 register writes succeeded.
bool SetQuantizationTable(HV3310_DEVICE_CONTEXT& ctx, int qualityIndex);

// One isochronous packet: the whole packet belongs to a frame. A packet
// that begins with the start-of-image marker opens a frame (the chip sends
// no end marker, so it also closes the one before); an error packet spoils
// the frame; an empty one adds nothing.
quil::CamPacketPart HV3310CAM_ProcessUSBPacket(HV3310_DEVICE_CONTEXT& ctx, const quil::usb::IsoPacket& packet);
// Output of one assembled frame into `frameBuffer`; *bytesReturned is 0 for
// a dropped frame: not starting with the start-of-image marker, too large
// for the output, or undecodable.
NTSTATUS HV3310CAM_ProcessRawVideoFrame(HV3310_DEVICE_CONTEXT& ctx, const quil::CamRawFrame& raw, BYTE* frameBuffer,
                                        DWORD frameBufferLength, DWORD* bytesReturned);
