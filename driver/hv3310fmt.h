// The chip's capture-pin formats: the stream's table of 24 video ranges, the
// format check of an open request and format matching (data intersection).
#pragma once

#include "driver/ksvideo.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr DWORD FOURCC_HJPG = MakeFourcc('H', 'J', 'P', 'G');
inline constexpr DWORD FOURCC_I420 = MakeFourcc('I', '4', '2', '0');
inline constexpr DWORD FOURCC_YUY2 = MakeFourcc('Y', 'U', 'Y', '2');

inline constexpr int HV3310_FORMAT_COUNT = 24;

// The stream's 24 ranges in table order.
std::span<const KS_DATARANGE_VIDEO> HV3310CAM_StreamFormats();

// An open request's format is accepted when its major format, subtype and
// specifier are those of one table entry: STATUS_SUCCESS or
// STATUS_INVALID_PARAMETER (also for a record shorter than a data format).
NTSTATUS HV3310CAM_CheckOpenFormat(const void* format, DWORD formatLength);

// Format matching of a requested range: STATUS_SUCCESS with *returned bytes
// written to `buffer` (4 for a size query, else 152), STATUS_BUFFER_TOO_SMALL
// or STATUS_NO_MATCH. A range record shorter than a video range never
// matches.
NTSTATUS HV3310CAM_DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                                    DWORD* returned);
