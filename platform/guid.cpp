/*
 * Converts GUIDs from text through guid_detail::Parse, and back to braced upper-case hex.
 */
#include "platform/guid.h"

#include <cstdio>

std::optional<GUID> ParseGuid(std::string_view text) { return guid_detail::Parse(text); }

std::string FormatGuid(const GUID& g)
{
    // The braced form takes 38 characters plus the NUL, 39 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}
