/*
 * Converts GUID text to values and back, feeds the parser malformed text, and maps NT status codes
 * to HRESULTs. The tests share no state and need no setup, so each can run alone.
 */
#include "platform/guid.h"
#include "platform/types.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, ParsesAndFormatsRoundTrip)
{
    constexpr GUID g = GuidFromString("C6E13343-30AC-11D0-A18C-00A0C9118956");
    EXPECT_EQ(g.Data1, 0xC6E13343u);
    EXPECT_EQ(g.Data2, 0x30ACu);
    EXPECT_EQ(g.Data3, 0x11D0u);
    EXPECT_EQ(g.Data4[0], 0xA1);
    // Data4 takes the last two groups in text order: A18C fills bytes 0 and 1, 00A0C9118956 fills
    // bytes 2 to 7. Byte 0 is therefore A1 and byte 7 is 56.
    EXPECT_EQ(g.Data4[7], 0x56);
    EXPECT_EQ(FormatGuid(g), "{C6E13343-30AC-11D0-A18C-00A0C9118956}");
    EXPECT_EQ(ParseGuid(FormatGuid(g)), g);
    EXPECT_EQ(ParseGuid("c6e13343-30ac-11d0-a18c-00a0c9118956"), g);
}

TEST(Guid, RejectsMalformedText)
{
    // One text for each way to fail: empty, a digit short, a digit long, a wrong separator, a
    // letter that is not hex, a brace left open, and parentheses for braces.
    for (const char* bad : {"", "C6E13343-30AC-11D0-A18C-00A0C911895", "C6E13343-30AC-11D0-A18C-00A0C91189567",
                            "C6E13343+30AC-11D0-A18C-00A0C9118956", "G6E13343-30AC-11D0-A18C-00A0C9118956",
                            "{C6E13343-30AC-11D0-A18C-00A0C9118956", "(C6E13343-30AC-11D0-A18C-00A0C9118956)"}) {
        EXPECT_FALSE(ParseGuid(bad).has_value()) << bad;
    }
}

TEST(Guid, OrdersAndCompares)
{
    constexpr GUID a = GuidFromString("00000000-0000-0000-0000-000000000001");
    constexpr GUID b = GuidFromString("00000000-0000-0000-0000-000000000002");
    EXPECT_LT(a, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(GUID_NULL, GUID{});
}

TEST(ResultCodes, NtStatusMapsToFailureHresults)
{
    EXPECT_EQ(HresultFromNtStatus(STATUS_SUCCESS), S_OK);
    EXPECT_TRUE(FAILED(HresultFromNtStatus(STATUS_UNSUCCESSFUL)));
    EXPECT_EQ(HresultFromNtStatus(STATUS_NOT_SUPPORTED), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(HresultFromNtStatus(STATUS_INVALID_PARAMETER), E_INVALIDARG);
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
}

}  // namespace
