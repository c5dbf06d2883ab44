// RECORD on the real run: keys and a click recorded into tools/testwin.exe from another
// process through the step dialog's Start Recording and its recording window, then replayed by
// the step into a fresh testwin, whose edit box must end up with what the user typed; the
// recording's failures to start, which leave everything as it was; and the step's failures.
#include "ChildProcess.h"
#include "FormTestUtil.h"
#include "InterpreterHost.h"
#include "JournalSender.h"
#include "TestWinProcess.h"

#include "administrator/RecordMovements.h"
#include "administrator/StepCommands.h"
#include "classlib/Application.h"
#include "classlib/Controls.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "classlib/Timer.h"
#include "journal/JournalProxy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Recorded as a user does it: the RECORD page's Start Recording shows the recording window;
// another process clicks into testwin, types and presses Control-Alt-F12, which ends the
// recording. The application's earlier hook (the main window's, which reads the launcher's
// status texts) still gets every other message meanwhile.
TEST(RecordStep, RecordedThroughTheDialogAndReplayedByTheStep) {
    const std::string recording = TempPath("tv_record_step.dat");
    DeleteFileA(recording.c_str());
    {
        ASSERT_TRUE(InitSynchronizeWindow());
        TApplication app;
        const UINT probe = WM_APP + 77;
        int probes = 0;
        app.SetOnMessage([&](MSG& m) { return m.message == probe && ++probes > 0; });
        TfrmParameters dialog(nullptr);
        ASSERT_TRUE(dialog.EditLine("RECORD: \"" + recording + "\""));
        dialog.Show();

        TestWinProcess win({"--window", "TVW Record", "--edit", "typed.txt"});
        ASSERT_TRUE(win.Ready());
        POINT p;
        ASSERT_TRUE(EditCentre("TVW Record", p));
        std::unique_ptr<ChildProcess> user;
        TTimer whileRecording, giveUp;
        whileRecording.SetInterval(50);
        whileRecording.SetOnTimer([&] {
            if (!frmRecordMouse || !frmRecordMouse->Modal() || user) return;
            whileRecording.SetEnabled(false);
            PostMessageA(app.Handle(), probe, 0, 0);
            user = std::make_unique<ChildProcess>(SenderPath(), "click " + std::to_string(p.x) + " " +
                                                                    std::to_string(p.y) + " pause 200 type \"" +
                                                                    kTyped + "\" pause 300 chord");
        });
        // Should the chord never arrive, closing the window ends the recording as well.
        giveUp.SetInterval(60000);
        giveUp.SetOnTimer([&] {
            giveUp.SetEnabled(false);
            ADD_FAILURE() << "Control-Alt-F12 did not end the recording";
            if (frmRecordMouse) frmRecordMouse->Close();
        });
        dialog.comStartClick();
        whileRecording.SetEnabled(false);
        giveUp.SetEnabled(false);
        ASSERT_TRUE(user);
        EXPECT_EQ(user->Wait(10000), 0);
        const std::string file = win.PathOf("typed.txt");
        EXPECT_TRUE(TestWinProcess::PollFor(60000, [&] { return TestWinProcess::ReadFile(file) == kTyped; }))
            << "while recording the box got \"" << TestWinProcess::ReadFile(file) << "\"";
        EXPECT_EQ(frmRecordMouse, nullptr);
        // The probe of the recording time was passed on; the earlier hook is back for the next.
        PostMessageA(app.Handle(), probe, 0, 0);
        TestWinProcess::PollFor(60000, [&] {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) app.HandleMessage(m);
            return probes == 2;
        });
        EXPECT_EQ(probes, 2);
    }
    // A fresh window in the same place, its box empty and without the focus.
    TestWinProcess win({"--window", "TVW Record", "--edit", "typed.txt"});
    ASSERT_TRUE(win.Ready());
    const std::string file = win.PathOf("typed.txt");
    const HostResult r = RunSteps({"RECORD: \"" + recording + "\"", "RECORD: \"" + recording + "\""});
    EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    // Twice: the second replay starts once the first PlayBack has returned.
    const std::string twice = std::string(kTyped) + kTyped;
    EXPECT_TRUE(TestWinProcess::PollFor(60000, [&] { return TestWinProcess::ReadFile(file) == twice; }))
        << "after the replays the box holds \"" << TestWinProcess::ReadFile(file) << "\"";
    DeleteFileA(recording.c_str());
}

class RecordingBoxes : public IMessageBoxService {
public:
    std::vector<std::string> Shown;
    int Show(const AnsiString& text, const AnsiString& caption, unsigned) override {
        Shown.push_back(caption + "|" + text);
        return idOK;
    }
};

// Start Recording that cannot record: the journal busy with another recording, no file name
// given. Each leaves the page as it was - its buttons, the hotkey and the application's hook
// untouched - and records nothing.
TEST(RecordStep, ARecordingThatCannotStartLeavesEverythingAsItWas) {
    ASSERT_TRUE(InitSynchronizeWindow());
    TApplication app;
    RecordingBoxes boxes;
    SetMessageBoxService(&boxes);
    ScriptedFileDialogs files;  // cancels
    SetFileDialogService(&files);
    const std::string recording = TempPath("tv_record_nostart.dat");
    DeleteFileA(recording.c_str());
    TfrmParameters dialog(nullptr);
    ASSERT_TRUE(dialog.EditLine("RECORD: \"" + recording + "\""));
    dialog.Show();

    TJournalProxy busy;
    busy.RecordFileName = TempPath("tv_record_busy.dat");
    struct Case {
        const char* Name;
        std::function<bool()> Block;
        std::function<void()> Unblock;
        std::string Box;  // caption and the start of the text; empty: none
    };
    const Case cases[] = {
        {"journal busy", [&] { return busy.StartRecord(); }, [&] { busy.StopRecord(); },
         "Couldn't Start Recording|Taskvane couldn't start recording."},
        {"no file name", [&] { return dialog.Control<TEdit>("edtRFilename")->SetText(""), true; },
         [&] { dialog.Control<TEdit>("edtRFilename")->SetText(recording); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        boxes.Shown.clear();
        ASSERT_TRUE(c.Block());
        dialog.comStartClick();
        c.Unblock();
        if (c.Box.empty()) {
            EXPECT_TRUE(boxes.Shown.empty());
            EXPECT_EQ(files.Calls, 1);  // the chooser was offered, and cancelled
        } else {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].compare(0, c.Box.size(), c.Box), 0) << boxes.Shown[0];
        }
        EXPECT_EQ(frmRecordMouse, nullptr);
        EXPECT_TRUE(dialog.Control<TButton>("comStart")->Enabled());
        EXPECT_FALSE(dialog.Control<TButton>("comStop")->Enabled());
        EXPECT_TRUE(dialog.Control<TButton>("comPlayback")->Enabled());
        EXPECT_FALSE(app.OnMessage());
        EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, VK_F12));
        UnregisterHotKey(nullptr, 1);
        EXPECT_EQ(GetFileAttributesA(recording.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    DeleteFileA(busy.RecordFileName.c_str());
    SetMessageBoxService(nullptr);
    SetFileDialogService(nullptr);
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
