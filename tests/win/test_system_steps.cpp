// System, DDE, sound, pause, message and reminder steps run through the interpreter. Session endings, boxes
// and (where the flags matter) sound reach recording services; the real sound service plays a
// real wave file into the test environment's null sound device. The reminder window is
// answered from this thread, as a user would.
#include "InterpreterHost.h"

#include "classlib/DateTime.h"
#include "classlib/Dde.h"
#include "classlib/SysUtils.h"
#include "classlib/Services.h"
#include "interpreter/win/ReminderForm.h"
#include "taskmodel/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

const char Name[] = "Host Task";
const char Ok[] = "Task ended: Host Task";
const char Failed[] = "Task FAILED: Host Task";

// Records calls made on the task's thread.
class Recorder {
public:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(Lock);
        Calls.push_back(call);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(Lock);
        return std::move(Calls);
    }

private:
    std::mutex Lock;
    std::vector<std::string> Calls;
};

std::string Hex(unsigned v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

class RecordingPower : public IPowerService, public Recorder {
public:
    bool Win95 = false;
    bool Windows95Family() override { return Win95; }
    bool ExitSession(unsigned flags, unsigned reserved) override {
        Add("ExitSession " + Hex(flags) + " " + Hex(reserved));
        return true;
    }
    bool SystemShutdown(bool reboot) override {
        Add(reboot ? "SystemShutdown reboot" : "SystemShutdown halt");
        return true;
    }
};

TEST(SystemSteps, OsCommandsReachThePowerService) {
    struct Case {
        const char* line;
        bool win95;
        std::vector<std::string> calls;
        const char* status;
    } cases[] = {
        {"OS: Reboot Computer", false, {"SystemShutdown reboot"}, Ok},
        {"OS: Shutdown Windows", false, {"SystemShutdown halt"}, Ok},
        {"OS: Reboot Computer", true, {"ExitSession 6 0"}, Ok},
        {"OS: Shutdown Windows", true, {"ExitSession 5 0"}, Ok},
        {"OS: Logout", false, {"ExitSession 0 ffffffff"}, Ok},
        {"OS: Logout", true, {"ExitSession 0 ffffffff"}, Ok},
        // A command followed by a blank is no command: nothing happens.
        {"OS: Reboot Computer ", false, {}, Ok},
        {"OS: Login,\"bob\",\"secret\",\"HOME\"", false, {}, Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + std::string(c.win95 ? " (95)" : " (NT)"));
        RecordingPower power;
        power.Win95 = c.win95;
        SetPowerService(&power);
        HostResult r = RunSteps({c.line});
        SetPowerService(nullptr);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(power.Take(), c.calls);
        EXPECT_EQ(r.FinalStatus(), c.status);
    }
}

TEST(SystemSteps, LoginLinesFailWithALine) {
    RecordingPower power;
    SetPowerService(&power);
    HostResult r = RunSteps({"OS: Login,\"bob\",\"secret\",\"HOME\""}, {});
    SetPowerService(nullptr);
    EXPECT_TRUE(r.Logged("(!) OS: logging a user on is not supported"));
    EXPECT_TRUE(r.Logged("(!) OS command failed!"));
}

// The launcher's main window as the step finds it, on this (the host's GUI) thread.
std::atomic<int> g_shutdownsReceived{0};

LRESULT CALLBACK StandInLauncherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == TVM_SHUTDOWN && wParam == 0 && lParam == 0) {
        ++g_shutdownsReceived;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(SystemSteps, ShutdownTaskvanePostsToTheLauncherWindow) {
    // Without the launcher's window the step fails.
    HostResult none = RunSteps({"OS: Shutdown Taskvane"});
    EXPECT_EQ(none.FinalStatus(), Failed);

    WNDCLASSA wc{};
    wc.lpfnWndProc = StandInLauncherProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TfrmMain";
    RegisterClassA(&wc);
    HWND launcher = CreateWindowA("TfrmMain", "Taskvane Task Service", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(launcher, nullptr);
    g_shutdownsReceived = 0;
    InterpreterHost host;
    host.Start(host.AddTask(Name, {"OS: Shutdown Taskvane"}));
    ASSERT_TRUE(host.WaitUntilReaped());
    host.Pump(60000, [] { return g_shutdownsReceived.load() > 0; });
    const HostResult r = host.Collect(Name);
    DestroyWindow(launcher);
    UnregisterClassA("TfrmMain", wc.hInstance);

    EXPECT_EQ(r.FinalStatus(), Ok);
    EXPECT_EQ(g_shutdownsReceived.load(), 1);
}

class RecordingBoxes : public IMessageBoxService, public Recorder {
public:
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        Add(text + "|" + caption + "|" + Hex(flags));
        return idOK;
    }
};

TEST(SystemSteps, MessageBoxesPlainAndToTheFront) {
    RecordingBoxes boxes;
    SetMessageBoxService(&boxes);
    HostResult r = RunSteps({"MESSAGE: \"Hello, world\",\"0\"", "MESSAGE: \"Look here\",\"1\""});
    SetMessageBoxService(nullptr);
    EXPECT_EQ(r.FinalStatus(), Ok);
    EXPECT_EQ(boxes.Take(), (std::vector<std::string>{"Hello, world|Taskvane Message|0",
                                                      "Look here|Taskvane Message|10000"}));
}

TEST(SystemSteps, DdeExecutesTheMacroOnTheService) {
    // A per-process name, so parallel test programs never answer each other. The server lives
    // on this thread, whose messages the host dispatches while the run goes.
    const std::string service = Format("TvDdeStepTest%lu", GetCurrentProcessId());
    TDdeServerConv server("System", service);
    std::vector<std::string> macros;
    server.OnExecuteMacro = [&](const TStringList& lines) {
        if (lines.Count() == 1 && lines[0] == "FAIL") throw EConvertError("macro refused");
        for (const AnsiString& l : lines) macros.push_back(l);
    };
    ASSERT_TRUE(server.Open()) << server.LastError();

    struct Case {
        std::string line;
        std::vector<std::string> macros;
        const char* status;
    } cases[] = {
        {"DDE: \"" + service + "\",\"System\",\"[Beep]\",1", {"[Beep]"}, Ok},
        // The request-or-execute flag is not read: the macro is executed either way.
        {"DDE: \"" + service + "\",\"System\",\"[Open(x, y)]\",0", {"[Open(x, y)]"}, Ok},
        {"DDE: \"" + service + "\",\"Other\",\"[Beep]\",1", {}, Failed},
        {"DDE: \"NoSuchService\",\"System\",\"[Beep]\",1", {}, Failed},
        {"DDE: \"" + service + "\",\"System\",\"FAIL\",1", {}, Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        macros.clear();
        HostResult r = RunSteps({c.line});
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(macros, c.macros);
        EXPECT_EQ(r.FinalStatus(), c.status);
    }
}

// A short, silent 8-bit mono wave file.
std::string WriteWave(const std::string& name, DWORD samples) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + name;
    auto le32 = [](std::string& s, DWORD v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](std::string& s, WORD v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    std::string w = "RIFF";
    le32(w, 36 + samples);
    w += "WAVEfmt ";
    le32(w, 16);
    le16(w, 1);      // PCM
    le16(w, 1);      // mono
    le32(w, 8000);   // samples per second
    le32(w, 8000);   // bytes per second
    le16(w, 1);      // block align
    le16(w, 8);      // bits per sample
    w += "data";
    le32(w, samples);
    w.append(samples, static_cast<char>(0x80));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
    CloseHandle(h);
    return path;
}

class RecordingSound : public ISoundService, public Recorder {
public:
    bool Play(const AnsiString& file, unsigned flags) override {
        Add(file + "|" + Hex(flags));
        return true;
    }
};

TEST(SystemSteps, SoundModesGiveTheirFlagsAndAMissingFileFails) {
    const std::string wave = WriteWave("tv-sound-flags.wav", 800);
    struct Case {
        std::string line;
        std::vector<std::string> calls;
        const char* status;
    } cases[] = {
        {"SOUND: \"" + wave + "\",0", {wave + "|22001"}, Ok},
        {"SOUND: \"" + wave + "\",1", {wave + "|22000"}, Ok},
        {"SOUND: \"\",2", {"|0"}, Ok},
        {"SOUND: \"" + wave + "\",3", {}, Failed},
        {"SOUND: \"" + wave + "\",x", {}, Failed},
        // The platform would play its default sound and report success.
        {"SOUND: \"C:\\no-such-sound.wav\",1", {}, Failed},
        {"SOUND: \"C:\\no-such-sound.wav\",0", {}, Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RecordingSound sound;
        SetSoundService(&sound);
        HostResult r = RunSteps({c.line});
        SetSoundService(nullptr);
        EXPECT_EQ(sound.Take(), c.calls);
        EXPECT_EQ(r.FinalStatus(), c.status);
    }
    DeleteFileA(wave.c_str());
}

TEST(SystemSteps, SoundPlaysARealWaveFile) {
    const std::string wave = WriteWave("tv-sound-real.wav", 2400);  // 0.3 s
    HostResult r = RunSteps({"SOUND: \"" + wave + "\",1", "SOUND: \"" + wave + "\",0", "SOUND: \"\",2",
                             "SOUND: \"C:\\no-such-sound.wav\",1"});
    DeleteFileA(wave.c_str());
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.FinalStatus(), Failed);
    // The three plays succeed; the missing file alone fails, with its line.
    EXPECT_TRUE(r.Logged("(!) SOUND: file not found: C:\\no-such-sound.wav"));
    int okays = 0;
    for (const std::string& l : r.Log) okays += l == "Step Okay";
    EXPECT_EQ(okays, 3);
}

// The tick count when each TESTTIME step ran.
struct Clock {
    std::mutex Lock;
    std::vector<DWORD> Ticks;
    ExtraStepHandlers Handlers() {
        return {{"TESTTIME", [this](TVTaskInterpreter&, AnsiString) {
                     std::lock_guard<std::mutex> lock(Lock);
                     Ticks.push_back(GetTickCount());
                     return StepOk;
                 }}};
    }
};

TEST(SystemSteps, PauseLengths) {
    struct Case {
        const char* line;
        DWORD ms;
    } cases[] = {
        {"PAUSE: 120 milliseconds", 120},
        {"PAUSE: 1500 milliseconds", 1500},
        {"PAUSE: 2 seconds", 2000},
        {"PAUSE: 0 seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Clock clock;
        HostOptions options;
        options.ExtraHandlers = clock.Handlers();
        HostResult r = RunSteps({"TESTTIME: a", c.line, "TESTTIME: b"}, options);
        ASSERT_EQ(r.FinalStatus(), Ok);
        ASSERT_EQ(clock.Ticks.size(), 2u);
        const DWORD took = clock.Ticks[1] - clock.Ticks[0];
        // Never shorter than asked (to the tick's grain). A busy machine may hold the thread
        // back for seconds, so the ceiling only catches a unit misread: a thousand times or
        // sixty times the pause, or a pause of the wrong field.
        EXPECT_GE(took + 20, c.ms);
        EXPECT_LT(took, c.ms + 20000);
    }
    HostResult bad = RunSteps({"PAUSE: x seconds"});
    EXPECT_EQ(bad.FinalStatus(), Failed);
}

TEST(SystemSteps, AStopEndsAPauseAtOnceAndTheRunBeforeItsNextStep) {
    InterpreterHost host;
    const DWORD start = GetTickCount();
    TVTaskInterpreter* run = host.Start(host.AddTask(Name, {"PAUSE: 10 minute", "TESTOK: never"}));
    host.Pump(300);
    run->Terminate();
    ASSERT_TRUE(host.WaitUntilReaped(300000));
    const DWORD took = GetTickCount() - start;
    const HostResult r = host.Collect(Name);
    // Long before the pause's own ten minutes, however busy the machine.
    EXPECT_LT(took, 120000u);
    EXPECT_FALSE(r.Logged("TESTOK: never"));
}

std::string ItemText(HWND dialog, int id) {
    char buf[512] = "";
    GetDlgItemTextA(dialog, id, buf, sizeof buf);
    return buf;
}

// The reminder window of this process that is not `old`, once it is visible; NULL after ms.
HWND WaitForReminder(InterpreterHost& host, HWND old, DWORD ms = 60000) {
    HWND found = nullptr;
    host.Pump(ms, [&] {
        HWND w = FindWindowA(nullptr, "Taskvane Reminder");
        DWORD pid = 0;
        if (w) GetWindowThreadProcessId(w, &pid);
        if (w && w != old && pid == GetCurrentProcessId() && IsWindowVisible(w)) found = w;
        return found != nullptr;
    });
    return found;
}

void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST(SystemSteps, ReminderShowsTheNextRunSnoozesAndEndsOnOff) {
    InterpreterHost host;
    TVTaskPtr task = host.AddTask(Name, {"REMINDER: \"Water the plants\",7", "TESTOK: after"});
    host.Start(task);

    HWND first = WaitForReminder(host, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ItemText(first, TfrmReminder::idLblTime), TimeToStr(task->NextRun));
    EXPECT_EQ(ItemText(first, TfrmReminder::idLblDate), DateToStr(task->NextRun));
    EXPECT_EQ(ItemText(first, TfrmReminder::idLblRemindText), "Water the plants");
    EXPECT_EQ(ItemText(first, TfrmReminder::idEdtHours), "0");
    EXPECT_EQ(ItemText(first, TfrmReminder::idEdtMinutes), "7");

    // The boxes take digits only: a backspace and a letter are dropped.
    HWND minutes = GetDlgItem(first, TfrmReminder::idEdtMinutes);
    SetWindowTextA(minutes, "");
    for (char c : {'4', '\b', 'x', '5'}) PostMessageA(minutes, WM_CHAR, static_cast<unsigned char>(c), 1);
    host.Pump(60000, [&] { return ItemText(first, TfrmReminder::idEdtMinutes).size() >= 2; });
    EXPECT_EQ(ItemText(first, TfrmReminder::idEdtMinutes), "45");

    // Snooze for no time at all (an empty box counts as 0): the window comes back at once.
    SetDlgItemTextA(first, TfrmReminder::idEdtHours, "");
    SetDlgItemTextA(first, TfrmReminder::idEdtMinutes, "0");
    Click(first, TfrmReminder::idComAgain);
    HWND second = WaitForReminder(host, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ItemText(second, TfrmReminder::idEdtMinutes), "7");

    // Off ends the step also when a box was emptied; the close box stands for Off.
    SetDlgItemTextA(second, TfrmReminder::idEdtHours, "");
    PostMessageA(second, WM_CLOSE, 0, 0);
    ASSERT_TRUE(host.WaitUntilReaped(10000));
    const HostResult r = host.Collect(Name);
    EXPECT_EQ(r.FinalStatus(), Ok);
    EXPECT_TRUE(r.Logged("TESTOK: after"));
    EXPECT_EQ(frmReminder.load(), nullptr);
}

TEST(SystemSteps, ReminderEndsOnOffOrAStopAndABadSnoozeBoxFails) {
    struct Case {
        const char* what;
        int button;
        const char* hours;
        const char* status;
    } cases[] = {
        {"Off", TfrmReminder::idComOFF, "x", Ok},
        {"Snooze with a box that is not a number", TfrmReminder::idComAgain, "1x", Failed},
        {"a stop request", 0, "0", Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterpreterHost host;
        TVTaskInterpreter* run = host.Start(host.AddTask(Name, {"REMINDER: \"Stretch\",2"}));
        HWND w = WaitForReminder(host, nullptr);
        ASSERT_NE(w, nullptr);
        // Pasted text passes the key filter; only the snooze reads it.
        SetDlgItemTextA(w, TfrmReminder::idEdtHours, c.hours);
        if (c.button)
            Click(w, c.button);
        else
            run->Terminate();
        ASSERT_TRUE(host.WaitUntilReaped(10000));
        EXPECT_FALSE(IsWindow(w));
        EXPECT_EQ(host.Collect(Name).FinalStatus(), c.status);
    }
}

}  // namespace
