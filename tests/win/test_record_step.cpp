// RECORD on the real run: keys and a click recorded into tools/testwin.exe from another
// process, then replayed by the step into a fresh testwin, whose edit box must end up with
// what the user typed; and the step's failures.
#include "InterpreterHost.h"
#include "JournalSender.h"
#include "TestWinProcess.h"

#include "journal/JournalProxy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

const char kTyped[] = "Rec 42, ok!";

std::string TempPath(const std::string& name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

// The centre of the edit box of testwin's window of that caption, on the screen.
bool EditCentre(const char* caption, POINT& p) {
    HWND w = FindWindowA(nullptr, caption);
    HWND edit = w ? FindWindowExA(w, nullptr, "EDIT", nullptr) : nullptr;
    RECT r;
    if (!edit || !GetWindowRect(edit, &r)) return false;
    p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return true;
}

TEST(RecordStep, ReplaysWhatWasRecordedIntoTheWindow) {
    const std::string recording = TempPath("tv_record_step.dat");
    DeleteFileA(recording.c_str());
    {
        TestWinProcess win({"--window", "TVW Record", "--edit", "typed.txt"});
        ASSERT_TRUE(win.Ready());
        POINT p;
        ASSERT_TRUE(EditCentre("TVW Record", p));
        TJournalProxy journal;
        journal.RecordFileName = recording;
        ASSERT_TRUE(journal.StartRecord()) << journal.LastError();
        ASSERT_EQ(RunSender("click " + std::to_string(p.x) + " " + std::to_string(p.y) +
                            " pause 200 type \"" + kTyped + "\""),
                  0);
        const std::string file = win.PathOf("typed.txt");
        EXPECT_TRUE(TestWinProcess::PollFor(5000, [&] { return TestWinProcess::ReadFile(file) == kTyped; }))
            << "while recording the box got \"" << TestWinProcess::ReadFile(file) << "\"";
        ASSERT_TRUE(journal.StopRecord()) << journal.LastError();
    }
    // A fresh window in the same place, its box empty and without the focus.
    TestWinProcess win({"--window", "TVW Record", "--edit", "typed.txt"});
    ASSERT_TRUE(win.Ready());
    const std::string file = win.PathOf("typed.txt");
    const HostResult r = RunSteps({"RECORD: \"" + recording + "\"", "RECORD: \"" + recording + "\""});
    EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    // Twice: the second replay starts once the first PlayBack has returned.
    const std::string twice = std::string(kTyped) + kTyped;
    EXPECT_TRUE(TestWinProcess::PollFor(5000, [&] { return TestWinProcess::ReadFile(file) == twice; }))
        << "after the replays the box holds \"" << TestWinProcess::ReadFile(file) << "\"";
    DeleteFileA(recording.c_str());
}

TEST(RecordStep, FailsWithoutItsFileOrItsJournal) {
    const std::string missing = TempPath("tv_no_such_recording.dat");
    DeleteFileA(missing.c_str());
    HostResult r = RunSteps({"RECORD: \"" + missing + "\"", "TESTOK: after"});
    EXPECT_EQ(r.FinalStatus(), "Task FAILED: Host Task");
    EXPECT_TRUE(r.Logged("Taskvane Recording file: '" + missing + "' not found."));
    const std::string status = "Host Task: Taskvane Recording file: '" + missing + "' not found.";
    EXPECT_TRUE(std::find(r.StatusTexts.begin(), r.StatusTexts.end(), status) != r.StatusTexts.end());
    EXPECT_FALSE(r.Logged("TESTOK: after"));

    // Without the blank after the colon the run has no journal control.
    r = RunSteps({"RECORD:\"" + missing + "\""});
    EXPECT_EQ(r.FinalStatus(), "Task FAILED: Host Task");
}

}  // namespace
