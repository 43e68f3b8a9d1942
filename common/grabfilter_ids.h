// Identifiers of the frame-grab filter: its class and the commands that set
// up the grab tap of each of its four input streams (preview, capture, still
// image, VBI). A command is an identifier plus one value; the filter's
// command call takes both. The identifiers keep their historic values so
// stored graphs and callers that spell them out stay valid.
#pragma once

#include "platform/guid.h"

#include <array>
#include <optional>

// The filter's class.
inline constexpr CLSID CLSID_QuilBase = GuidFromString("D4C5C2A0-5894-11D2-9685-0080ADB66F57");
inline constexpr char kQuilBaseFriendlyName[] = "QuilBaseFilter";

// Buffer commands. Value: the client's buffer that receives a copy of every
// sample while the tap is on. The client gives the buffer's capacity with
// it; a sample that does not fit is not copied. A null value is refused.
inline constexpr IID IID_PreviewInBuffer = GuidFromString("00000000-2884-11D2-9685-00600896A796");
inline constexpr IID IID_CaptureInBuffer = GuidFromString("00000000-0000-11D2-9685-00600896A796");
inline constexpr IID IID_StillImageInBuffer = GuidFromString("00000000-0000-0000-9685-00600896A796");
inline constexpr IID IID_VBIInBuffer = GuidFromString("00000000-0000-0000-0085-00600896A796");

// Length commands. Value: the client's DWORD that receives the copied
// sample's length. A null value is refused.
inline constexpr IID IID_PreviewInLength = GuidFromString("00000000-2884-11D2-9685-00600896A797");
inline constexpr IID IID_CaptureInLength = GuidFromString("00000000-0000-11D2-9685-00600896A797");
inline constexpr IID IID_StillImageInLength = GuidFromString("00000000-0000-0000-9685-00600896A797");
inline constexpr IID IID_VBIInLength = GuidFromString("00000000-0000-0000-0085-00600896A797");

// Tap on and off. The value is ignored (null is fine). These take no lock,
// so a client changes buffer, length or callback only with the tap off.
inline constexpr IID IID_PreviewInGrabOn = GuidFromString("00000000-0000-0000-0000-00600896A796");
inline constexpr IID IID_PreviewInGrabOff = GuidFromString("00000000-0000-0000-0000-00600896A797");
inline constexpr IID IID_CaptureInGrabOn = GuidFromString("00000000-0000-0000-0000-00000896A796");
inline constexpr IID IID_CaptureInGrabOff = GuidFromString("00000000-0000-0000-0000-00000896A797");
inline constexpr IID IID_StillImageInGrabOn = GuidFromString("00000000-0000-0000-0000-00000096A796");
inline constexpr IID IID_StillImageInGrabOff = GuidFromString("00000000-0000-0000-0000-00000096A797");
inline constexpr IID IID_VBIInGrabOn = GuidFromString("00000000-0000-0000-0000-00000000A796");
inline constexpr IID IID_VBIInGrabOff = GuidFromString("00000000-0000-0000-0000-00000000A797");

// Callback commands. Value: a client function without arguments or result,
// called on the streaming thread after each copy; it must be short and must
// not call back into the pipeline. A null value is refused.
inline constexpr IID IID_PreviewInCallback = GuidFromString("00000000-0000-0000-0000-000000000096");
inline constexpr IID IID_CaptureInCallback = GuidFromString("00000000-0000-0000-0000-000000000097");
inline constexpr IID IID_StillImageInCallback = GuidFromString("00000000-0000-0000-0000-000000000098");
inline constexpr IID IID_VBIInCallback = GuidFromString("00000000-0000-0000-0000-000000000099");

// The four streams in pin order: input pin i pairs with output pin i + 4.
enum class GrabStream : int { Preview = 0, Capture = 1, StillImage = 2, VBI = 3 };
inline constexpr int kGrabStreamCount = 4;

inline constexpr std::array<const char*, kGrabStreamCount> kGrabInputPinNames{"PreviewIn", "CaptureIn", "StillImageIn",
                                                                              "VBIIn"};
inline constexpr std::array<const char*, kGrabStreamCount> kGrabOutputPinNames{"PreviewOut", "CaptureOut",
                                                                               "StillImageOut", "VBIOut"};

// What a command identifier asks of which stream.
enum class GrabCommandKind { Buffer, Length, GrabOn, GrabOff, Callback };

struct GrabCommand {
    GrabCommandKind kind;
    GrabStream stream;
};

// The filter's lookup of a command identifier; nothing for any other IID.
constexpr std::optional<GrabCommand> FindGrabCommand(const IID& iid)
{
    struct Entry {
        const IID* iid;
        GrabCommandKind kind;
        GrabStream stream;
    };
    constexpr Entry table[] = {
        {&IID_PreviewInBuffer, GrabCommandKind::Buffer, GrabStream::Preview},
        {&IID_CaptureInBuffer, GrabCommandKind::Buffer, GrabStream::Capture},
        {&IID_StillImageInBuffer, GrabCommandKind::Buffer, GrabStream::StillImage},
        {&IID_VBIInBuffer, GrabCommandKind::Buffer, GrabStream::VBI},
        {&IID_PreviewInLength, GrabCommandKind::Length, GrabStream::Preview},
        {&IID_CaptureInLength, GrabCommandKind::Length, GrabStream::Capture},
        {&IID_StillImageInLength, GrabCommandKind::Length, GrabStream::StillImage},
        {&IID_VBIInLength, GrabCommandKind::Length, GrabStream::VBI},
        {&IID_PreviewInGrabOn, GrabCommandKind::GrabOn, GrabStream::Preview},
        {&IID_CaptureInGrabOn, GrabCommandKind::GrabOn, GrabStream::Capture},
        {&IID_StillImageInGrabOn, GrabCommandKind::GrabOn, GrabStream::StillImage},
        {&IID_VBIInGrabOn, GrabCommandKind::GrabOn, GrabStream::VBI},
        {&IID_PreviewInGrabOff, GrabCommandKind::GrabOff, GrabStream::Preview},
        {&IID_CaptureInGrabOff, GrabCommandKind::GrabOff, GrabStream::Capture},
        {&IID_StillImageInGrabOff, GrabCommandKind::GrabOff, GrabStream::StillImage},
        {&IID_VBIInGrabOff, GrabCommandKind::GrabOff, GrabStream::VBI},
        {&IID_PreviewInCallback, GrabCommandKind::Callback, GrabStream::Preview},
        {&IID_CaptureInCallback, GrabCommandKind::Callback, GrabStream::Capture},
        {&IID_StillImageInCallback, GrabCommandKind::Callback, GrabStream::StillImage},
        {&IID_VBIInCallback, GrabCommandKind::Callback, GrabStream::VBI},
    };
    for (const Entry& e : table)
        if (*e.iid == iid) return GrabCommand{e.kind, e.stream};
    return std::nullopt;
}
