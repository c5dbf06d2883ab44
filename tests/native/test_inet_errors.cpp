// What an internet component raises: the code, and the text chosen for it.
#include "internet/ctlclass/Core.h"
#include "internet/ctlclass/SocketErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table over the code ranges: the components' own codes, the two fixed texts, socket
// codes with and without a row.
struct RaiseCase {
    int code;
    const char* lastError;  // what the core set, or null
    const char* message;    // EInetCore::Message
};

// Each row runs the code and the core's text through SocketCoreErrorText and builds the exception
// from the result, so both steps are checked together. The rows show the order of choice: 200 and
// 301 get a fixed text whatever the core set. Other codes keep a non-null core text. With a null
// text, a socket code gets "[code] text" from its row, and a code with no row gets "(no
// description available)".
TEST(InetErrors, RaisedMessageByCodeRange) {
    const RaiseCase cases[] = {
        {104, "Already connected. If you want to reconnect, close the current connection first.",
         "104: Already connected. If you want to reconnect, close the current connection first."},
        {141, "550 No such file", "141: 550 No such file"},
        {141, nullptr, "141: [141] (no description available)"},
        {143, "Busy performing current action.", "143: Busy performing current action."},
        {200, "something else", "200: Out of memory."},
        {301, "Unexpected server reply.", "301: Interrupted."},
        {301, nullptr, "301: Interrupted."},
        {4, "Error opening local file.", "4: Error opening local file."},
        {10004, nullptr, "10004: [10004] Interrupted system call"},
        {10060, nullptr, "10060: [10060] Connection timed out"},
        {10061, nullptr, "10061: [10061] Connection refused"},
        {10066, nullptr, "10066: [10066] Directory not empt"},
        {10093, nullptr, "10093: [10093] Winsock not loaded yet (WSANOTINITIALISED)"},
        {11004, nullptr, "11004: [11004] Valid name, no data record (check DNS setup)"},
        {10061, "Failed here", "10061: Failed here"},
        {12345, nullptr, "12345: [12345] (no description available)"},
    };
    for (const RaiseCase& c : cases) {
        const AnsiString text = SocketCoreErrorText(c.code, c.lastError);
        // The exception's message is the code, a colon and a blank, then the text; 104 with the
        // greeting text gives "104: Already connected. ...".
        const EInetCore e(static_cast<uint16_t>(c.code), text.c_str());
        EXPECT_EQ(e.Code, c.code);
        EXPECT_EQ(std::string(e.Message), c.message);
    }
}

// A null text still gives "104: ". A thrown copy keeps its dynamic type and code, so a catch by
// the Exception base can cast back to EInetCore.
TEST(InetErrors, ExceptionWithoutTextAndItsCopies) {
    const EInetCore e(104, nullptr);
    EXPECT_EQ(std::string(e.Message), "104: ");
    EXPECT_STREQ(e.ClassName(), "EInetCore");
    try {
        throw e;
    } catch (const Exception& caught) {
        const auto* inet = dynamic_cast<const EInetCore*>(&caught);
        ASSERT_NE(inet, nullptr);
        EXPECT_EQ(inet->Code, 104);
    }
}

// RaiseError(0) returns without throwing. Other codes throw with the text last set by
// SetLastErrorText, or nothing after ClearLastErrorText. For 200 the fixed out-of-memory text is
// used instead of any set text.
TEST(InetErrors, CoreWithoutSocketRaisesItsOwnText) {
    CCore core;
    ASSERT_TRUE(core.Init());
    EXPECT_NO_THROW(core.RaiseError(0));
    core.SetLastErrorText("No line");
    try {
        core.RaiseError(600);
        // Reached only if RaiseError returned instead of throwing.
        FAIL();
    } catch (const EInetCore& e) {
        EXPECT_EQ(std::string(e.Message), "600: No line");
    }
    core.ClearLastErrorText();
    try {
        core.RaiseError(300);
        FAIL();
    } catch (const EInetCore& e) {
        EXPECT_EQ(std::string(e.Message), "300: ");
    }
    core.SetLastErrorText("ignored");
    try {
        core.RaiseError(200);
        FAIL();
    } catch (const EInetCore& e) {
        EXPECT_EQ(std::string(e.Message), "200: Out of memory.");
    }
}

// Scans 0 to 69999 so that a row outside the socket range would be counted too. SocketErrorText
// returns 0 for a code with a row and 1 without, and writes "[code] text" in either case.
TEST(SocketErrorTexts, TableHasItsFiftyRowsAndNothingBetween) {
    int rows = 0;
    for (int code = 0; code < 70000; ++code)
        if (SocketErrorDescription(code)) ++rows;
    EXPECT_EQ(rows, 50);
    char buffer[128];
    EXPECT_EQ(SocketErrorText(10066, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "[10066] Directory not empt");
    EXPECT_EQ(SocketErrorText(12345, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "[12345] (no description available)");
    // A small buffer gets a cut, still terminated text.
    char small[8];
    // Eight bytes hold the seven characters of "[10061]" and the terminator, so the cut falls
    // right after the bracket.
    SocketErrorText(10061, small, sizeof small);
    EXPECT_STREQ(small, "[10061]");
}

}  // namespace
