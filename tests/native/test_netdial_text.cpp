// Texts of the dial-up core's states and remote-access codes.
#include "internet/ctlclass/NetDialText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text returns a std::string built from what RasStatusText returns. size is the byte count handed
// to RasStatusText and defaults to 150. The local buffer holds 300 bytes, so no size used here
// lets the call write past it.
std::string Text(uint32_t code, size_t size = 150) {
    char buffer[300];
    return RasStatusText(code, buffer, size);
}

TEST(RasStatusText, CodesAndStatesHaveTheirRows) {
    struct Case {
        uint32_t Code;
        const char* Text;
    } cases[] = {
        {600, "An operation is pending."},
        {623, "Cannot find the phone book entry."},
        {676, "The line is busy."},
        {682, "ERROR_WRITING_SECTIONNAME"},
        {691, "Access denied because username and/or password is invalid on the domain."},
        {752, "A syntax error was encountered while processing a script."},
        {0, "Open port"},
        {21, "Logon network"},
        {4099, "Password expired"},
        {8192, "Connected"},
        {8193, "Disconnected"},
        // Compared as 16 bits.
        {65536 + 676, "The line is busy."},
        {9999, "[9999] (no description available)"},
        {22, "[22] (no description available)"},
        {753, "[753] (no description available)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.Code), c.Text) << c.Code;
}

// The size counts the terminating byte. A size of 9 keeps the 8 characters "The line", and a size
// of 5 keeps "[999", the first four characters of the fallback text "[9999] (no description
// available)".
TEST(RasStatusText, CutToTheBuffer) {
    EXPECT_EQ(Text(676, 9), "The line");
    EXPECT_EQ(Text(9999, 5), "[999");
}

}  // namespace
