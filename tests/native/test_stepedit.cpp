/*
 * Checks the step editor's logic without any window. ReadStepLine fills a page's fields from a
 * stored line, ValidateStepFields decides whether OK may close the page and returns a StepRefusal
 * with a message, a caption and the field to focus, and ComposeStepLine turns the fields back into
 * a line; the round-trip test runs every line of kEveryPageLine through these three in that order.
 * CheckLoops checks how BEGINLOOP and ENDLOOP lines pair up over a whole list. StepBuilderList
 * holds the builder's rows with their selection and check marks, and with MailFileOfLine and
 * IsOwnMailFile decides which mail body files may be deleted when rows go.
 */
#include "taskmodel/StepEdit.h"

#include "tests/native/EveryPageLines.h"

#include "classlib/Services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Prints texts in quotes in failure messages, not character by character.
void PrintTo(const AnsiString& s, std::ostream* os) { *os << '"' << static_cast<const std::string&>(s) << '"'; }

namespace {

// The page's line again from what the reader put into the page, as OK composes it; SMTP's
// mail file is appended as the mail store does.
AnsiString Recompose(const StepEditFields& e) {
    // ComposeStepLine writes an SMTP line without its mail file; appending it as a sixth quoted
    // field after a comma gives the line as stored, so it can be compared with the table line.
    AnsiString line = ComposeStepLine(e.Code, e.Fields);
    if (e.Code == scSmtp) line += ",\"" + e.MailFile + "\"";
    return line;
}

}  // namespace

// Every command code: open its page from a line, OK, and the same line comes back - also when
// the page starts from another step's leftovers.
TEST(ReadStepLine, EveryPageGivesItsLineBack) {
    std::vector<int> seen;
    // leftovers starts as a fresh START page and then holds the fields of the last page read, so
    // each line is read twice: into a fresh page and into one still filled from the previous step,
    // where any field ReadStepLine fails to reset shows up in the recomposed line.
    StepFields leftovers = InitialStepFields(scStart);
    for (const char* text : kEveryPageLine) {
        const AnsiString line = text;
        for (const StepFields& start : {InitialStepFields(scStart), leftovers}) {
            StepEditFields e;
            ASSERT_TRUE(ReadStepLine(line, start, e)) << line;
            EXPECT_EQ(e.Code, StepCodeOfKeyword(StepKeyword(line)));
            StepRefusal why;
            TStringList body;
            body.Add("text");
            // The body holds one line of text so that an SMTP page is not refused for an empty
            // message.
            EXPECT_TRUE(ValidateStepFields(e.Code, e.Fields, body, why)) << line << ": " << why.Message;
            EXPECT_EQ(Recompose(e), line);
            leftovers = e.Fields;
        }
        seen.push_back(StepCodeOfKeyword(StepKeyword(line)));
    }
    // Every code with a page is in the table.
    for (int code = 0; code <= 46; ++code) {
        if (code == 2 || code == 29 || code == 31 || code == 37) continue;
        EXPECT_NE(std::find(seen.begin(), seen.end(), code), seen.end()) << "code " << code;
    }
}

TEST(ReadStepLine, WhatThePagesShow) {
    StepEditFields e;
    StepFields start = InitialStepFields(scStart);
    start.StartFolder = "left over";
    // The line has three fields; past the end the reader gives "0", yet the folder box must be
    // empty, and the leftover folder must be gone too.
    ASSERT_TRUE(ReadStepLine("START: \"notepad.exe\",\"\",0", start, e));
    EXPECT_EQ(e.Fields.StartFolder, "") << "a missing folder field shows an empty box, not \"0\"";

    // A second field of 2 means stop. The next read starts from these fields, so SoundStop must be
    // cleared when the field is 1, which also sets SoundWait.
    ASSERT_TRUE(ReadStepLine("SOUND: \"\",2", start, e));
    EXPECT_TRUE(e.Fields.SoundStop);
    ASSERT_TRUE(ReadStepLine("SOUND: \"a.wav\",1", e.Fields, e));
    EXPECT_FALSE(e.Fields.SoundStop);
    EXPECT_TRUE(e.Fields.SoundWait);

    // The POP password is stored in its encoded PW form and decoded into the field.
    ASSERT_TRUE(ReadStepLine("POP: \"h\",\"u\",\"" PW("616263") "\",1,0", start, e));
    EXPECT_EQ(e.Fields.MailPassword, "abc");
    ASSERT_TRUE(ReadStepLine("OS: Login,\"u\",\"secret\",\"D\"", start, e));
    EXPECT_EQ(e.Fields.LoginPassword, "secret") << "the login password is stored in clear";

    // A window line typed by hand with a word for its flag: the title stays, the flag goes.
    start.TitleExact = true;
    // TitleExact is set in start so that a flag kept from it would show.
    ASSERT_TRUE(ReadStepLine("FOCUS: \"Calc\",yes,0,0", start, e));
    EXPECT_EQ(e.Fields.TargetTitle, "Calc");
    EXPECT_FALSE(e.Fields.TitleExact);
    // Elsewhere a number that is not one is the conversion error the administrator reports.
    EXPECT_THROW(ReadStepLine("POP: \"h\",\"u\",\"x\",maybe,0", start, e), EConvertError);
}

// The fixed OS lines, FTPLOGOUT, BEGINLOOP, a CHECKMAIL line, a line without a keyword and the
// empty line all make ReadStepLine return false, whatever fields it starts from.
TEST(ReadStepLine, LinesThatOpenNoPage) {
    for (const char* line : {"OS: Reboot Computer", "OS: Shutdown Windows", "OS: Shutdown Taskvane",
                             "OS: Logout", "FTPLOGOUT: \"Current\"", "BEGINLOOP: \"\"", "CHECKMAIL: x",
                             "no keyword here", ""}) {
        StepEditFields e;
        EXPECT_FALSE(ReadStepLine(line, InitialStepFields(0), e)) << line;
    }
}

// Each case starts from its page's initial fields, sets just enough to reach one refusal, passes
// an empty body, and expects the message, the member to focus and a non-empty caption. Blanks and
// a tab alone count as empty and "000" as zero; 4294967296, which is 2 to the 32nd, must get the
// too-large message, not the one for zero, and ports stop at 65535.
TEST(ValidateStepFields, Refusals) {
    struct Case {
        int code;
        void (*fill)(StepFields&);
        const char* message;
        const char* field;
    };
    const std::vector<Case> cases = {
        {scStart, [](StepFields& f) { f.ProgramPath = "  \t"; }, "You must select an application to execute first.", "ProgramPath"},
        {scDde, [](StepFields& f) { f.DdeService = "a"; f.DdeTopic = " "; }, "You must enter a DDE Topic.", "DdeTopic"},
        {scSound, [](StepFields& f) { f.SoundFile = ""; }, "You must select a sound.", "SoundFile"},
        {scPause, [](StepFields& f) { f.PauseAmount = "0"; }, "You must enter a total wait time greater than 0.", "PauseAmount"},
        {scPause, [](StepFields& f) { f.PauseAmount = ""; }, "You must enter a total wait time greater than 0.", "PauseAmount"},
        {scPause, [](StepFields& f) { f.PauseAmount = "1x"; }, "You must enter a total wait time greater than 0.", "PauseAmount"},
        {scHide, [](StepFields& f) { f.TargetTitle = ""; }, "You must enter a window name.", "TargetTitle"},
        {scSend, [](StepFields& f) { f.KeyText = ""; }, "You must enter a combination of keystrokes.", "KeyText"},
        {scWait, [](StepFields& f) { f.WaitTitle = "w"; f.TimeoutAction = 0; f.TimeoutTask = " "; }, "You must specify a task to start.", "TimeoutTask"},
        {scWait, [](StepFields& f) { f.WaitTitle = "w"; f.WaitAmount = "0"; }, "This value must be greater than zero.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitTitle = "w"; f.WaitInterval = ""; }, "This value must be greater than zero.", "WaitInterval"},
        {scReminder, [](StepFields& f) { f.ReminderText = "r"; f.ReminderMinutes = "0"; }, "This value must be greater than zero.", "ReminderMinutes"},
        {scPop, [](StepFields& f) { f.MailServer = "s"; f.MailUser = "u"; }, "You must supply your POP3 password.", "MailPassword"},
        {scCopy, [](StepFields& f) { f.SourcePath = "a"; f.TargetPath = ""; }, "You must specify a destination path or file.", "TargetPath"},
        {scFtpUpload, [](StepFields& f) { f.FtpHost = "h"; f.FtpUser = "u"; f.FtpPort = ""; }, "You must specify a port.", "FtpPort"},
        {scFtpUpload, [](StepFields& f) { f.FtpHost = "h"; f.FtpUser = "u"; f.FtpPort = "0"; }, "This value must be greater than zero.", "FtpPort"},
        {scFtpDownload, [](StepFields& f) { f.FtpHost = "h"; f.FtpUser = "u"; f.LocalFile = "l"; }, "You must specify a remote file.", "RemoteFile"},
        {scFtpLogin, [](StepFields& f) { f.FtpHost = "h"; f.FtpPort = "000"; }, "This value must be greater than zero.", "FtpPort"},
        {scMakeDir, [](StepFields& f) { f.FolderPath = ""; }, "You must specify a source path or file.", "FolderPath"},
        {scCd, [](StepFields& f) { f.FolderPath = ""; }, "You must specify a directory.", "FolderPath"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "0"; }, "You must specify a number of loops greater than 0.", "LoopCount"},
        {scSmtp, [](StepFields& f) { f.MailServer = "s"; f.MailFrom = "f"; f.MailTo = "t"; }, "You have not entered anything in the message.  Please enter something in the message body.", "MailBody"},
        {scFindText, [](StepFields& f) { f.TargetTitle = "t"; }, "You must enter search text.", "SearchText"},
        // Counts beyond what the box takes: too large, however many digits, never "not above
        // zero" (digits beyond 32 bits convert to nothing).
        {scPause, [](StepFields& f) { f.PauseAmount = "99999999999"; }, "This value must not be greater than 2147483647.", "PauseAmount"},
        {scPause, [](StepFields& f) { f.PauseAmount = "2147483648"; }, "This value must not be greater than 2147483647.", "PauseAmount"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "99999999999"; }, "This value must not be greater than 2147483647.", "LoopCount"},
        {scEndLoop, [](StepFields& f) { f.LoopCount = "000000000000000000004294967296"; }, "This value must not be greater than 2147483647.", "LoopCount"},
        {scWait, [](StepFields& f) { f.WaitTitle = "w"; f.WaitAmount = "99999999999"; }, "This value must not be greater than 2147483647.", "WaitAmount"},
        {scWait, [](StepFields& f) { f.WaitTitle = "w"; f.WaitInterval = "99999999999"; }, "This value must not be greater than 2147483647.", "WaitInterval"},
        {scReminder, [](StepFields& f) { f.ReminderText = "r"; f.ReminderMinutes = "99999999999"; }, "This value must not be greater than 2147483647.", "ReminderMinutes"},
        {scFtpUpload, [](StepFields& f) { f.FtpHost = "h"; f.FtpUser = "u"; f.FtpPort = "99999999999"; }, "This value must not be greater than 65535.", "FtpPort"},
        {scFtpLogin, [](StepFields& f) { f.FtpHost = "h"; f.FtpPort = "65536"; }, "This value must not be greater than 65535.", "FtpPort"},
    };
    for (const Case& c : cases) {
        StepFields f = InitialStepFields(c.code);
        c.fill(f);
        StepRefusal why;
        EXPECT_FALSE(ValidateStepFields(c.code, f, TStringList(), why)) << c.message;
        EXPECT_EQ(why.Message, c.message);
        EXPECT_EQ(why.Field, c.field) << c.message;
        EXPECT_FALSE(why.Caption.empty()) << c.message;
    }

    // Accepted as they stand: a stop-sound step without a file, the comment and OS pages
    // empty, a WAIT whose action is not "start a task" with an empty task box, an SMTP body of
    // one empty line.
    StepRefusal why;
    StepFields f = InitialStepFields(scSound);
    f.SoundStop = true;
    EXPECT_TRUE(ValidateStepFields(scSound, f, TStringList(), why));
    EXPECT_TRUE(ValidateStepFields(scRem, InitialStepFields(scRem), TStringList(), why));
    EXPECT_TRUE(ValidateStepFields(scOs, InitialStepFields(scOs), TStringList(), why));
    // The initial WAIT timeout action is 2, so the empty task box is accepted; the refusal above
    // sets the action to 0, which needs a task.
    f = InitialStepFields(scWait);
    f.WaitTitle = "w";
    EXPECT_TRUE(ValidateStepFields(scWait, f, TStringList(), why));
    f = InitialStepFields(scSmtp);
    f.MailServer = f.MailFrom = f.MailTo = "x";
    // One empty line counts as a body; an empty list was refused in the SMTP case above.
    TStringList oneEmptyLine;
    oneEmptyLine.Add("");
    EXPECT_TRUE(ValidateStepFields(scSmtp, f, oneEmptyLine, why));
    // The largest counts a step takes, leading zeros and all.
    f = InitialStepFields(scPause);
    f.PauseAmount = "02147483647";
    EXPECT_TRUE(ValidateStepFields(scPause, f, TStringList(), why));
    f = InitialStepFields(scFtpLogin);
    f.FtpHost = "h";
    f.FtpPort = "65535";
    EXPECT_TRUE(ValidateStepFields(scFtpLogin, f, TStringList(), why));

    // A recording without a file cannot be confirmed, and nothing is shown.
    EXPECT_FALSE(ValidateStepFields(scRecord, InitialStepFields(scRecord), TStringList(), why));
    EXPECT_TRUE(why.Silent);
    // Code 29 has no page and is refused as well.
    EXPECT_FALSE(ValidateStepFields(29, InitialStepFields(29), TStringList(), why));
}

// CheckLoops returns one refusal per fault found: each BEGINLOOP inside an open block gives the
// nested message, so three begins give two; an ENDLOOP before its BEGINLOOP with the counts equal
// gives the illegal-block message, while more ENDLOOPs than BEGINLOOPs give the third message.
TEST(CheckLoops, Blocks) {
    const AnsiString B = "BEGINLOOP: \"\"", E = "ENDLOOP: 2", S = "SEND: 1,\"50\",a";
    const char* nested = "Taskvane does not currently support nested loops.";
    const char* open = "The block is illegal.  Please ensure all BEGINLOOPs have a corresponding ENDLOOP.";
    const char* moreEnds = "There are more EndLoops than BeginLoops.  Please check your task again.";
    struct Case {
        std::vector<AnsiString> lines;
        std::vector<const char*> messages;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{B, S, E}, {}},
        {{B, S, E, B, E}, {}},
        {{B, B, S, E, E}, {nested}},
        {{B, B, B, E}, {nested, nested}},
        {{B, S}, {open}},
        {{E, B}, {open}},
        {{S, E}, {moreEnds}},
        {{B, E, E}, {moreEnds}},
        // Texts that only mention a keyword are neither begins nor ends.
        {{"MESSAGE: \"contains ENDLOOP: 3\",0", "REM: \"BEGINLOOP: \"\"\""}, {}},
        {{B, "MESSAGE: \"BEGINLOOP: \",0", E}, {}},
    };
    // The count is asserted first, so an extra or missing refusal stops the case before the
    // messages are compared in order.
    for (const Case& c : cases) {
        const std::vector<StepRefusal> got = CheckLoops(c.lines);
        ASSERT_EQ(got.size(), c.messages.size()) << StepLinesToText(c.lines);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Message, c.messages[i]);
    }
}

// MailFileOfLine gives the sixth field of an SMTP step, and empty for a line that is not one or
// has only five fields. IsOwnMailFile accepts the name used here and that name with "-2", and
// refuses a shorter run of digits, the name in a subfolder, a suffix that is not a number, and
// other files.
TEST(MailFiles, OnlyOurOwnFilesThatNoStepNames) {
    const AnsiString folder = "C:\\Taskvane\\";
    const AnsiString own = folder + "202612121845301";
    const AnsiString smtp = "SMTP: \"s\",\"f\",\"t\",\"\",\"a, b\",\"" + own + "\"";
    EXPECT_EQ(MailFileOfLine(smtp), own);
    EXPECT_EQ(MailFileOfLine("MESSAGE: \"SMTP: \",0"), "");
    EXPECT_EQ(MailFileOfLine("SMTP: \"s\",\"f\",\"t\",\"\",\"x\""), "");

    EXPECT_TRUE(IsOwnMailFile(own, folder));
    EXPECT_TRUE(IsOwnMailFile(own + "-2", folder));
    for (const char* other : {"C:\\Windows\\win.ini", "C:\\Taskvane\\TASKS.TVD", "C:\\Taskvane\\2026121",
                              "C:\\Taskvane\\sub\\202612121845301", "C:\\Taskvane\\202612121845301-x"})
        EXPECT_FALSE(IsOwnMailFile(other, folder)) << other;

    StepBuilderList list;
    TStringList steps;
    steps.Add(smtp);
    steps.Add("SMTP: \"s\",\"f\",\"t\",\"\",\"x\",\"C:\\Windows\\win.ini\"");
    steps.Add(smtp);
    list.Load(steps, TStringList());
    // Removing rows 0 and 1 leaves the third row, which names the same file as row 0.
    list.Rows[0].Selected = list.Rows[1].Selected = true;
    list.RemoveSelected();
    // The third row still names the file: nothing goes.
    std::vector<AnsiString> named = {list.Rows[0].Line};
    // FilesToDelete takes the lines still in use and returns files of removed rows that pass
    // IsOwnMailFile and that none of those lines names.
    EXPECT_TRUE(list.FilesToDelete(named, folder).empty());
    // Once no step names it, our own file goes; the other file never does.
    EXPECT_EQ(list.FilesToDelete({}, folder), std::vector<AnsiString>{own});
    // Remove All keeps the files.
    StepBuilderList all;
    all.Load(steps, TStringList());
    all.Clear();
    EXPECT_TRUE(all.FilesToDelete({}, folder).empty());
}

// Load takes the lines and the indexes of unchecked rows; an index naming no row, 9 here, is
// dropped, so DisabledIndexes gives back only 1.
TEST(StepBuilderList, Operations) {
    TStringList steps, disabled;
    for (const char* s : {"A: 1", "B: 2", "C: 3", "D: 4"}) steps.Add(s);
    disabled.Add("1");
    disabled.Add("9");  // names no row
    StepBuilderList list;
    list.Load(steps, disabled);
    auto lines = [&] { return list.Lines().Text(); };
    EXPECT_EQ(list.DisabledIndexes().Text(), "1\r\n");

    // Add goes before the first selected row, or last.
    EXPECT_EQ(list.Add("E: 5"), 4);
    list.Rows[2].Selected = true;
    EXPECT_EQ(list.Add("F: 6"), 2);
    EXPECT_EQ(lines(), "A: 1\r\nB: 2\r\nF: 6\r\nC: 3\r\nD: 4\r\nE: 5\r\n");

    // A loop wraps the whole list wherever the selection is.
    list.Add("ENDLOOP: 2");
    EXPECT_EQ(list.Rows.front().Line, StepLineBeginLoop);
    EXPECT_EQ(list.Rows.back().Line, "ENDLOOP: 2");

    // Moving a block keeps check marks with their lines; disabled indexes follow.
    list.Load(steps, disabled);
    list.Rows[1].Selected = list.Rows[2].Selected = true;
    EXPECT_TRUE(list.MoveUp());
    EXPECT_EQ(lines(), "B: 2\r\nC: 3\r\nA: 1\r\nD: 4\r\n");
    EXPECT_EQ(list.DisabledIndexes().Text(), "0\r\n");
    EXPECT_FALSE(list.MoveUp()) << "the first row selected: nothing moves";
    // Each MoveDown moves the block one row: B C first passes A, then D, ending as A D B C with
    // B's mark at index 2.
    EXPECT_TRUE(list.MoveDown());
    EXPECT_TRUE(list.MoveDown());
    EXPECT_EQ(lines(), "A: 1\r\nD: 4\r\nB: 2\r\nC: 3\r\n");
    EXPECT_FALSE(list.MoveDown()) << "the last row selected: nothing moves";
    EXPECT_EQ(list.DisabledIndexes().Text(), "2\r\n");

    // Test: the selected rows, checked or not; without a selection the checked rows.
    EXPECT_EQ(list.LinesToTest(), (std::vector<AnsiString>{"B: 2", "C: 3"}));
    for (StepRow& r : list.Rows) r.Selected = false;
    EXPECT_EQ(list.LinesToTest(), (std::vector<AnsiString>{"A: 1", "D: 4", "C: 3"}));

    // Copy and paste through the clipboard text.
    list.Rows[2].Selected = list.Rows[3].Selected = true;
    // StepLinesToText ends each line with CR LF. After RemoveSelected only A and D remain; Insert
    // puts the lines StepLinesFromText reads back before the selected A.
    const AnsiString clip = StepLinesToText(list.SelectedLines());
    EXPECT_EQ(clip, "B: 2\r\nC: 3\r\n");
    list.RemoveSelected();
    list.Rows[0].Selected = true;
    list.Insert(StepLinesFromText(clip));
    EXPECT_EQ(lines(), "B: 2\r\nC: 3\r\nA: 1\r\nD: 4\r\n");

    list.Replace(1, "G: 7");
    EXPECT_EQ(list.Rows[1].Line, "G: 7");
}
