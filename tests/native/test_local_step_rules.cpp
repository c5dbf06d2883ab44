// The text rules of the program, file, system, sound, pause and reminder steps.
#include "interpreter/LocalStepRules.h"

#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Each line is a count followed by a unit word. The result is 64 bits: 71583 * 60000 = 4294980000,
// which is past 2^32 = 4294967296. An unknown unit such as "hours", an empty line and a negative
// count all give 0 rather than an error.
TEST(LocalStepRules, PauseLengths) {
    struct Case {
        const char* line;
        uint64_t ms;
    } cases[] = {
        {"1500 milliseconds", 1500},
        {"2 seconds", 2000},
        {"3 minutes", 180000},
        {"1 millisecond", 1},
        {"0 seconds", 0},
        {"", 0},
        {"5 hours", 0},  // no unit word known
        // Minutes in 64 bits: 71583 minutes is past 2^32 ms, and the largest number stays exact.
        {"71583 minutes", 4294980000ull},
        {"2147483647 minutes", 2147483647ull * 60000ull},
        {"-5 seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(PauseMilliseconds(c.line), c.ms);
    }
}

// An amount that does not read as a whole number throws EConvertError: letters, a missing amount,
// a decimal comma, or a doubled space between amount and unit.
TEST(LocalStepRules, PauseAmountThatIsNotANumberRaises) {
    for (const char* line : {"x seconds", "seconds", "1,5 seconds", "2  minutes"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(PauseMilliseconds(line), EConvertError);
    }
}

// A sound line is a quoted file name, a comma and a mode. The name runs to the closing quote, so a
// comma inside it ("a,b.wav") stays part of the name. The mode is the one character after the
// comma, so ",12" gives 1.
TEST(LocalStepRules, SoundLinesAreCutAtTheQuote) {
    struct Case {
        const char* line;
        const char* file;
        int mode;
    } cases[] = {
        {"\"C:\\Sounds\\ding.wav\",1", "C:\\Sounds\\ding.wav", 1},
        {"\"ding.wav\",0", "ding.wav", 0},
        {"\"\",2", "", 2},
        {"\"a,b.wav\",1", "a,b.wav", 1},
        {"\"x.wav\",7", "x.wav", 7},
        {"\"x.wav\",12", "x.wav", 1},  // only the one character is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AnsiString file;
        // Starting at -1 means a call that never set the mode cannot pass the check.
        int mode = -1;
        SplitSoundLine(c.line, file, mode);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(mode, c.mode);
    }
    // Each malformed line throws: no comma, nothing after the comma, a letter for the mode, an
    // empty line, or no closing quote.
    for (const char* bad : {"\"x.wav\"", "\"x.wav\",", "\"x.wav\",a", "", "\"x.wav"}) {
        SCOPED_TRACE(bad);
        AnsiString file;
        int mode;
        EXPECT_THROW(SplitSoundLine(bad, file, mode), EConvertError);
    }
}

// The match is case-sensitive and covers the whole text, so a trailing space gives None. Login is
// the one command that may also be followed by a comma and quoted arguments, yet "LoginX" still
// gives None.
TEST(LocalStepRules, OsCommandsMatchTheWholeText) {
    struct Case {
        const char* line;
        OsCommand cmd;
    } cases[] = {
        {"Reboot Computer", OsCommand::Reboot},
        {"Shutdown Windows", OsCommand::ShutdownWindows},
        {"Shutdown Taskvane", OsCommand::ShutdownTaskvane},
        {"Logout", OsCommand::Logout},
        {"Login,\"bob\",\"pw\",\"DOMAIN\"", OsCommand::Login},
        {"Login", OsCommand::Login},
        {"Logout ", OsCommand::None},
        {"reboot computer", OsCommand::None},
        {"LoginX", OsCommand::None},
        {"", OsCommand::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ClassifyOsCommand(c.line), c.cmd);
    }
}

TEST(LocalStepRules, StartAndDocumentFolders) {
    // List indexes 0 to 3 map to 5, 3, 6 and 0, and any index outside that range gives -1.
    EXPECT_EQ(StartShowCommand(0), 5);
    EXPECT_EQ(StartShowCommand(1), 3);
    EXPECT_EQ(StartShowCommand(2), 6);
    EXPECT_EQ(StartShowCommand(3), 0);
    EXPECT_EQ(StartShowCommand(4), -1);
    EXPECT_EQ(StartShowCommand(-1), -1);

    // An empty folder gives the program's own folder with its trailing backslash, or empty when
    // the path has none. A folder that is given is returned as it stands.
    EXPECT_EQ(StartFolderFor("C:\\Tools\\app.exe", ""), "C:\\Tools\\");
    EXPECT_EQ(StartFolderFor("notepad.exe", ""), "");
    EXPECT_EQ(StartFolderFor("C:\\Tools\\app.exe", "D:\\Work"), "D:\\Work");

    // The surrounding quotes are stripped, and text that is not in quotes gives an empty path.
    EXPECT_EQ(DocumentPathOf("\"C:\\Docs\\a.txt\""), "C:\\Docs\\a.txt");
    EXPECT_EQ(DocumentPathOf("\"\""), "");
    EXPECT_EQ(DocumentPathOf("x"), "");
    EXPECT_EQ(OpenFolderFor("C:\\Docs\\a.txt"), "C:\\Docs\\");
    EXPECT_EQ(OpenFolderFor("a.txt"), "");
}

// The list is the path followed by two NULs. A 603-character path is kept whole, so the size is
// 605.
TEST(LocalStepRules, ShellPathListsHoldLongPathsWhole) {
    const AnsiString longPath = "C:\\" + AnsiString(std::string(600, 'a'));
    const std::string list = ShellPathList(longPath);
    ASSERT_EQ(list.size(), longPath.size() + 2);
    EXPECT_EQ(list.compare(0, longPath.size(), longPath), 0);
    EXPECT_EQ(list[longPath.size()], '\0');
    EXPECT_EQ(list[longPath.size() + 1], '\0');
}

// An empty box counts as 0. 2000 hours is 2000 * 3600000 = 7200000000 ms, which is past 32 bits. A
// box that is not a number throws.
TEST(LocalStepRules, SnoozeFromTheBoxes) {
    struct Case {
        const char* hours;
        const char* minutes;
        uint64_t ms;
    } cases[] = {
        {"0", "1", 60000},
        {"1", "30", 90 * 60000},
        {"", "", 0},
        {"", "2", 120000},
        {"3", "", 180 * 60000},
        // Past 32 bits of milliseconds.
        {"2000", "0", 2000ull * 3600000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + "/" + c.minutes);
        EXPECT_EQ(SnoozeMilliseconds(c.hours, c.minutes), c.ms);
    }
    EXPECT_THROW(SnoozeMilliseconds("x", "1"), EConvertError);
}

}  // namespace
