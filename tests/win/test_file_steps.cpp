// Program, document, file and directory steps run through the interpreter. Files live in a
// private folder under the Wine prefix's temporary folder (DELETE's recycle bin is the
// prefix's own); programs and documents reach a recording shell service.
#include "InterpreterHost.h"
#include "TempTree.h"

#include "classlib/FileIO.h"
#include "classlib/Services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Final status lines of a run of the host task; tests compare FinalStatus with these.
const char Ok[] = "Task ended: Host Task";
const char Failed[] = "Task FAILED: Host Task";

// Gives each test a fresh folder under the temporary folder, named by process id and a serial.
// Tests in one program and parallel programs never share files, and TearDown removes the folder
// whole.
class FileStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Static across every test of the fixture in this program, so each SetUp gets the next
        // number. The first test's folder is tvfiles-<pid>-1\.
        static int serial = 0;
        // The trailing backslash lets P append a relative name directly.
        Dir = std::string(temp) + "tvfiles-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++serial) + "\\";
        // CreateDirectoryA fails when the folder already exists, which stops the test here instead
        // of running among leftover files.
        ASSERT_TRUE(CreateDirectoryA(Dir.c_str(), nullptr)) << Dir;
    }
    void TearDown() override { RemoveTree(Dir); }

    // Relative names use backslashes, as in "moved\\c.log".
    std::string P(const std::string& rel) const { return Dir + rel; }
    // Creates or truncates the file. The one-byte default is enough for tests that check only
    // existence.
    void Make(const std::string& rel, const std::string& text = "x") const {
        HANDLE h = CreateFileA(P(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << rel;
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    }
    std::string Read(const std::string& rel) const {
        HANDLE h = CreateFileA(P(rel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A missing file reads as "<missing>", so a content comparison also reports absence.
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        // A single read of at most 256 bytes; the test files hold a few bytes each.
        char buf[256];
        DWORD got = 0;
        ReadFile(h, buf, sizeof buf, &got, nullptr);
        CloseHandle(h);
        return std::string(buf, got);
    }
    bool Exists(const std::string& rel) const {
        return GetFileAttributesA(P(rel).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // A step line with the fixture's folder put before every field that starts with "@".
    std::string Line(const std::string& keyword, std::initializer_list<std::string> fields) const {
        std::string line = keyword + ": ";
        bool first = true;
        for (const std::string& f : fields) {
            if (!first) line += ",";
            first = false;
            // Every field is quoted. For example, Line("COPY", {"@a.txt", "x"}) gives COPY:
            // "<Dir>a.txt","x".
            line += "\"" + (f.size() && f[0] == '@' ? P(f.substr(1)) : f) + "\"";
        }
        return line;
    }

    std::string Dir;
};

// The line a failed file step adds before the run's "command failed" line: what, then the
// system's reason (whatever its wording).
void ExpectReason(const HostResult& r, const std::string& what, const std::string& keyword) {
    // Matched by prefix only, since the reason's wording comes from the system.
    const std::string start = "(!) Could not " + what + ": ";
    const auto line = std::find_if(r.Log.begin(), r.Log.end(),
                                   [&](const std::string& l) { return l.compare(0, start.size(), start) == 0; });
    ASSERT_NE(line, r.Log.end()) << start;
    // More than three characters must follow the prefix, so an empty reason fails.
    EXPECT_GT(line->size(), start.size() + 3) << "the reason is given: " << *line;
    // Searched from the reason line onward, so the command-failed line must come at or after it.
    EXPECT_NE(std::find(line, r.Log.end(), "(!) " + keyword + " command failed!"), r.Log.end())
        << "the run's own line stays";
}

std::string Q(const std::string& path) { return "\"" + path + "\""; }

TEST_F(FileStepsTest, CopyMoveRenameAndDeleteWithPatterns) {
    Make("a.txt", "alpha");
    Make("b.txt", "beta");
    Make("c.log", "gamma");
    Make("d.log", "delta");
    CreateDirectoryA(P("moved").c_str(), nullptr);

    // All steps run in one task, in order. The DELETE of copies\*.txt depends on the COPY into
    // copies having run first, and the RENAME of b.txt comes after b.txt was copied.
    HostResult r = RunSteps({
        Line("COPY", {"@a.txt", "@a-copy.txt"}),
        // Into a folder that does not exist yet: it is made without a question.
        Line("COPY", {"@*.txt", "@copies\\"}),
        Line("MOVE", {"@c.log", "@moved"}),
        Line("MOVE", {"@d.log", "@moved\\d-moved.log"}),
        Line("RENAME", {"@b.txt", "@b-renamed.txt"}),
        Line("DELETE", {"@copies\\*.txt"}),
    });
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.FinalStatus(), Ok);

    EXPECT_EQ(Read("a.txt"), "alpha");
    EXPECT_EQ(Read("a-copy.txt"), "alpha");
    EXPECT_FALSE(Exists("c.log"));
    EXPECT_FALSE(Exists("d.log"));
    EXPECT_EQ(Read("moved\\c.log"), "gamma");
    EXPECT_EQ(Read("moved\\d-moved.log"), "delta");
    EXPECT_FALSE(Exists("b.txt"));
    EXPECT_EQ(Read("b-renamed.txt"), "beta");
    // The folder the COPY made remains; only its .txt files are deleted.
    EXPECT_TRUE(Exists("copies"));
    EXPECT_FALSE(Exists("copies\\a.txt"));
    EXPECT_FALSE(Exists("copies\\b.txt"));
}

TEST_F(FileStepsTest, DeleteTakesOnlyTheMatchingFiles) {
    Make("keep.txt");
    Make("one.tmp");
    Make("two.tmp");
    HostResult r = RunSteps({Line("DELETE", {"@*.tmp"})});
    EXPECT_EQ(r.FinalStatus(), Ok);
    EXPECT_TRUE(Exists("keep.txt"));
    EXPECT_FALSE(Exists("one.tmp"));
    EXPECT_FALSE(Exists("two.tmp"));
}

TEST_F(FileStepsTest, StepsWithoutTheirSourceFail) {
    Make("here.txt");
    // Longer than the 260 characters a fixed buffer would hold: passed whole, it simply
    // names nothing.
    const std::string longName = std::string(300, 'n') + ".txt";
    // Each case holds the step line, its keyword, and the "what" text expected in the reason line.
    const struct {
        std::string line, keyword, what;
    } cases[] = {
        {Line("COPY", {"@missing.txt", "@x.txt"}), "COPY", "copy " + Q(P("missing.txt")) + " to " + Q(P("x.txt"))},
        {Line("MOVE", {"@missing.txt", "@x.txt"}), "MOVE", "move " + Q(P("missing.txt")) + " to " + Q(P("x.txt"))},
        {Line("DELETE", {"@missing.txt"}), "DELETE", "delete " + Q(P("missing.txt"))},
        {Line("DELETE", {"@*.none"}), "DELETE", "delete " + Q(P("*.none"))},
        {Line("RENAME", {"@missing.txt", "@x.txt"}), "RENAME", "rename " + Q(P("missing.txt")) + " to " + Q(P("x.txt"))},
        {Line("COPY", {"@" + longName, "@x.txt"}), "COPY", "copy " + Q(P(longName)) + " to " + Q(P("x.txt"))},
        {Line("DELETE", {"@" + longName}), "DELETE", "delete " + Q(P(longName))},
        {Line("REMDIR", {"@nofolder"}), "REMDIR", "remove the folder " + Q(P("nofolder"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 80));
        // The following TESTOK step shows whether the run stopped at the failing step.
        HostResult r = RunSteps({c.line, "TESTOK: never"});
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.FinalStatus(), Failed);
        EXPECT_FALSE(r.Logged("TESTOK: never"));
        ExpectReason(r, c.what, c.keyword);
    }
    // After every case, the existing file is untouched and no case produced x.txt.
    EXPECT_TRUE(Exists("here.txt"));
    EXPECT_FALSE(Exists("x.txt"));
}

// A source with wildcards goes into a folder of the target's name, made when missing, whether
// one file matches or several; MOVE as COPY.
TEST_F(FileStepsTest, PatternsGoIntoAFolderMadeWhenMissing) {
    // Keyed by bare file name; the check below looks up content by the landed file's last path
    // part.
    const std::map<std::string, std::string> text = {{"a.csv", "alpha"}, {"b.csv", "beta"},   {"c.log", "gamma"},
                                                     {"d.log", "delta"}, {"e.txt", "epsilon"}, {"f.dat", "zeta"}};
    CreateDirectoryA(P("in").c_str(), nullptr);
    CreateDirectoryA(P("in\\sub").c_str(), nullptr);
    // f.dat goes into in\sub so the last case has a folder to match.
    for (const auto& t : text) Make((t.first == "f.dat" ? "in\\sub\\" : "in\\") + t.first, t.second);
    const struct {
        std::string line;
        std::vector<std::string> landed, gone;
    } cases[] = {
        // One match, into a folder that is not there: a folder, never a file of its name.
        {Line("COPY", {"@in\\a*.csv", "@one"}), {"one\\a.csv"}, {}},
        // Several, two levels down.
        {Line("COPY", {"@in\\*.csv", "@deep\\er"}), {"deep\\er\\a.csv", "deep\\er\\b.csv"}, {}},
        // Into a folder that is there, with a file of the same name to replace.
        {Line("COPY", {"@in\\*.csv", "@one"}), {"one\\a.csv", "one\\b.csv"}, {}},
        {Line("MOVE", {"@in\\*.log", "@moved"}), {"moved\\c.log", "moved\\d.log"}, {"in\\c.log", "in\\d.log"}},
        {Line("MOVE", {"@in\\e.t?t", "@moved1"}), {"moved1\\e.txt"}, {"in\\e.txt"}},
        // A folder among the matches goes whole.
        {Line("COPY", {"@in\\s*", "@folders"}), {"folders\\sub\\f.dat"}, {}},
    };
    // Cases run in order over the same folder. The third COPY finds the folder one made by the
    // first, and the MOVE cases take files out of in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        HostResult r = RunSteps({c.line});
        EXPECT_EQ(r.FinalStatus(), Ok);
        for (const std::string& f : c.landed) {
            const std::string folder = f.substr(0, f.rfind('\\'));
            EXPECT_TRUE(GetFileAttributesA(P(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << folder;
            // The expected text is found by the landed file's name, which is a key of the map in
            // every case.
            EXPECT_EQ(Read(f), text.at(f.substr(f.rfind('\\') + 1))) << f;
        }
        for (const std::string& f : c.gone) EXPECT_FALSE(Exists(f)) << f;
    }
}

// A COPY or MOVE that cannot be done says the system's reason, and says it again at the next
// run: never the shell's "cancelled", which points the user the wrong way.
TEST_F(FileStepsTest, APatternThatCannotLandSaysWhy) {
    CreateDirectoryA(P("in").c_str(), nullptr);
    Make("in\\a.csv", "alpha");
    Make("in\\b.csv", "beta");
    Make("afile", "keep");
    // A folder where a file of the source's name must go.
    CreateDirectoryA(P("blocked").c_str(), nullptr);
    // A folder named b.csv stands where the copied b.csv must go.
    CreateDirectoryA(P("blocked\\b.csv").c_str(), nullptr);
    // A file another handle holds without sharing.
    CreateDirectoryA(P("held").c_str(), nullptr);
    Make("held\\a.csv", "held");
    // Share mode 0 holds the file exclusively until CloseHandle below, so copying a.csv over it
    // fails with a sharing violation.
    HANDLE holder = CreateFileA(P("held\\a.csv").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The system's own text for a cancelled operation; no log line of any case may contain it.
    const std::string cancelled = fileio::SystemErrorText(ERROR_CANCELLED);
    const struct {
        const char *keyword, *verb, *pattern, *target;
        std::string reason;
    } cases[] = {
        {"COPY", "copy", "a*.csv", "afile", Q(P("afile")) + " is a file, not a folder."},
        {"COPY", "copy", "*.csv", "afile", Q(P("afile")) + " is a file, not a folder."},
        {"MOVE", "move", "*.csv", "afile", Q(P("afile")) + " is a file, not a folder."},
        {"COPY", "copy", "*.csv", "afile\\sub", Q(P("afile")) + " is a file, not a folder."},
        {"COPY", "copy", "*.csv", "blocked", Q(P("in\\b.csv")) + ": " + fileio::SystemErrorText(ERROR_ACCESS_DENIED)},
        {"MOVE", "move", "b*.csv", "blocked", Q(P("in\\b.csv")) + ": " + fileio::SystemErrorText(ERROR_ACCESS_DENIED)},
        {"COPY", "copy", "*.csv", "held", Q(P("in\\a.csv")) + ": " + fileio::SystemErrorText(ERROR_SHARING_VIOLATION)},
    };
    for (const auto& c : cases) {
        const std::string line = Line(c.keyword, {"@in\\" + std::string(c.pattern), "@" + std::string(c.target)});
        SCOPED_TRACE(line);
        // The whole expected line, for example: (!) Could not copy "<Dir>in\a*.csv" to
        // "<Dir>afile": "<Dir>afile" is a file, not a folder.
        const std::string told = "(!) Could not " + std::string(c.verb) + " " + Q(P("in\\" + std::string(c.pattern))) +
                                 " to " + Q(P(c.target)) + ": " + c.reason;
        // Each case runs twice, so a repeated run must give the same reason.
        for (int run = 0; run < 2; ++run) {
            HostResult r = RunSteps({line, "TESTOK: never"});
            EXPECT_EQ(r.FinalStatus(), Failed);
            EXPECT_FALSE(r.Logged("TESTOK: never"));
            EXPECT_TRUE(r.Logged(told)) << told;
            for (const std::string& l : r.Log) EXPECT_EQ(l.find(cancelled), std::string::npos) << l;
        }
    }
    // The handle is released only after all cases. The failed steps left the target file, the held
    // file and the source unchanged.
    CloseHandle(holder);
    EXPECT_EQ(Read("afile"), "keep");
    EXPECT_EQ(Read("held\\a.csv"), "held");
    EXPECT_EQ(Read("in\\a.csv"), "alpha");
}

TEST_F(FileStepsTest, MakeAndRemoveDirectories) {
    CreateDirectoryA(P("full").c_str(), nullptr);
    Make("full\\file.txt");
    // steps run as one task; status is the expected end; folderAfter says whether f exists
    // afterwards.
    struct Case {
        std::vector<std::string> steps;
        const char* status;
        bool folderAfter;
    } cases[] = {
        {{Line("MAKEDIR", {"@f"})}, Ok, true},
        {{Line("MAKEDIR", {"@f"}), Line("MAKEDIR", {"@f"})}, Failed, true},  // already there
        {{Line("MAKEDIR", {"@f"}), Line("REMDIR", {"@f"})}, Ok, false},
        {{Line("MAKEDIR", {"@f"}), Line("REMDIR", {"@full"})}, Failed, true},  // not empty
        {{Line("MAKEDIR", {"@g\\h"})}, Failed, false},                                          // no parent
    };
    // Every case starts without f, because the RemoveDirectoryA at the end of the loop removes
    // what MAKEDIR made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.back());
        HostResult r = RunSteps(c.steps);
        EXPECT_EQ(r.FinalStatus(), c.status);
        EXPECT_EQ(Exists("f"), c.folderAfter);
        if (c.status == std::string(Failed)) {
            const std::string& last = c.steps.back();
            // The folder is the text between the first and last quote of the last step, which has
            // a single field.
            const std::string folder = last.substr(last.find('"') + 1, last.rfind('"') - last.find('"') - 1);
            // A line not starting with MAKEDIR is a REMDIR here.
            const bool make = last.compare(0, 7, "MAKEDIR") == 0;
            ExpectReason(r, (make ? "make the folder " : "remove the folder ") + Q(folder), make ? "MAKEDIR" : "REMDIR");
        }
        RemoveDirectoryA(P("f").c_str());
    }
    // The REMDIR of the non-empty folder removed nothing inside it.
    EXPECT_TRUE(Exists("full\\file.txt"));
}

TEST_F(FileStepsTest, ChangeDirectoryHoldsForTheProcessAndAMissingFolderIsNoFailure) {
    char before[MAX_PATH * 2];
    // Saved so that the process's directory, which CD changes for the whole process, is put back
    // before TearDown removes the folder.
    GetCurrentDirectoryA(sizeof before, before);
    CreateDirectoryA(P("cwd").c_str(), nullptr);

    // The second CD names a folder that does not exist. The run still ends Ok, and the directory
    // stays at cwd.
    HostResult r = RunSteps({Line("CD", {"@cwd"}), Line("CD", {"@no-such-folder"})});
    char now[MAX_PATH * 2];
    GetCurrentDirectoryA(sizeof now, now);
    SetCurrentDirectoryA(before);

    EXPECT_EQ(r.FinalStatus(), Ok);
    char expected[MAX_PATH * 2];
    GetFullPathNameA(P("cwd").c_str(), sizeof expected, expected, nullptr);
    // Compared without case, since the directory may be reported in a different case than
    // GetFullPathNameA gives.
    EXPECT_STRCASEEQ(now, expected);
}

// Records what the steps ask of the shell; called on the task's thread.
class RecordingShell : public IShellService {
public:
    // Each call is recorded as verb|file|params|dir|showCmd and reported as done.
    bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params, const AnsiString& dir,
                 int showCmd) override {
        // The steps call this on the task's thread, while the test reads Calls afterwards.
        std::lock_guard<std::mutex> lock(Lock);
        Calls.push_back(verb + "|" + file + "|" + params + "|" + dir + "|" + std::to_string(showCmd));
        return true;
    }
    std::mutex Lock;
    std::vector<std::string> Calls;
};

TEST(ProgramSteps, StartOpenAndPrintAskTheShell) {
    // The third START field selects the show command: 0 gives 5, 1 gives 3, 2 gives 6, 3 gives 0.
    // A 4 makes no call yet ends Ok, and a non-number fails. An empty folder field takes the
    // program's own folder, with its backslash; a bare name gets none.
    struct Case {
        const char* line;
        const char* call;  // "" for none
        const char* status;
    } cases[] = {
        {"START: \"C:\\Tools\\app.exe\",\"-x 1\",0,\"\"", "open|C:\\Tools\\app.exe|-x 1|C:\\Tools\\|5", Ok},
        {"START: \"C:\\Tools\\app.exe\",\"\",1,\"D:\\Work\"", "open|C:\\Tools\\app.exe||D:\\Work|3", Ok},
        {"START: \"app.exe\",\"\",2,\"\"", "open|app.exe|||6", Ok},
        {"START: \"C:\\Tools\\app.exe\",\"\",3,\"\"", "open|C:\\Tools\\app.exe||C:\\Tools\\|0", Ok},
        {"START: \"C:\\Tools\\app.exe\",\"\",4,\"\"", "", Ok},
        {"START: \"C:\\Tools\\app.exe\",\"\",x,\"\"", "", Failed},
        {"OPEN: \"C:\\Docs\\letter, final.txt\"", "open|C:\\Docs\\letter, final.txt||C:\\Docs\\|5", Ok},
        {"OPEN: \"letter.txt\"", "open|letter.txt|||5", Ok},
        {"PRINT: \"C:\\Docs\\letter.txt\"", "print|C:\\Docs\\letter.txt|||0", Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RecordingShell shell;
        // Set only around the run and cleared before the loop body ends, because shell is a local
        // of that body.
        SetShellService(&shell);
        HostResult r = RunSteps({c.line});
        SetShellService(nullptr);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.FinalStatus(), c.status);
        // An empty call string stands for no shell call at all.
        if (*c.call)
            EXPECT_EQ(shell.Calls, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(shell.Calls.empty());
    }
}

// The shell could not start the program or open or print the document at all: the step fails,
// the run ends there as failed, and one line names what and says why.
TEST_F(FileStepsTest, WhatTheShellCannotStartFailsTheStepWithTheReason) {
    // Names under the fresh folder that are never made.
    const std::string program = P("no-such-program.exe");
    const std::string document = P("no-such-letter.txt");
    const struct {
        std::string line, what;
    } cases[] = {
        {"START: " + Q(program) + ",\"\",0,\"\"", "start " + Q(program)},
        {"OPEN: " + Q(document), "open " + Q(document)},
        {"PRINT: " + Q(document), "print " + Q(document)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The TESTOK step after shows the run ended at the failed step.
        HostResult r = RunSteps({c.line, "TESTOK: after"});
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.FinalStatus(), Failed);
        EXPECT_FALSE(r.Logged("TESTOK: after"));
        const std::string start = "(!) Could not " + c.what + ": ";
        const auto line = std::find_if(r.Log.begin(), r.Log.end(),
                                       [&](const std::string& l) { return l.compare(0, start.size(), start) == 0; });
        ASSERT_NE(line, r.Log.end()) << start;
        // Some reason text must follow the prefix.
        EXPECT_GT(line->size(), start.size() + 3) << *line;
    }
}

}  // namespace
