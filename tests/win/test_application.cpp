// The application object, forms and timers: the message loop and its hook, ending the loop
// from another thread (also while a message box is open), form windows found by class and
// caption whose procedure keeps serving posted commands inside a modal loop, and timers.
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "classlib/Timer.h"
#include "classlib/Wait.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

const UINT WM_TEST_COMMAND = WM_APP + 7;
const char BoxCaption[] = "Taskvane application test";

class BodyThread : public TThread {
public:
    explicit BodyThread(std::function<void()> body) : Body(std::move(body)) { Start(); }
    ~BodyThread() override { StopAndWait(); }

private:
    void Execute() override { Body(); }
    std::function<void()> Body;
};

// A form that counts the test command and can refuse to close.
class TestForm : public TForm {
public:
    TestForm() : TForm(nullptr, "TvTestForm", "Taskvane Test Form") {}
    std::vector<WPARAM> Commands;
    bool AllowClose = true;
    bool Closed = false;
    std::function<void()> OnCommand;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST_COMMAND) {
            Commands.push_back(wParam);
            if (OnCommand) OnCommand();
            return 0;
        }
        return TForm::WndProc(msg, wParam, lParam);
    }
    bool CloseQuery() override { return AllowClose; }
    void FormClose() override { Closed = true; }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitSynchronizeWindow());
        App.reset(new TApplication);
        App->SetTitle("Application Test");
        App->SetOnException([this](const ExceptionReport& r) { Reports.push_back(r); });
    }
    void TearDown() override { App.reset(); }

    // Ends the loop from a timer after ms, in case the test's own way never comes.
    std::unique_ptr<TTimer> Deadline(unsigned ms) {
        std::unique_ptr<TTimer> t(new TTimer);
        t->SetInterval(ms);
        t->SetOnTimer([this] {
            TimedOut = true;
            App->Terminate();
        });
        return t;
    }

    std::unique_ptr<TApplication> App;
    std::vector<ExceptionReport> Reports;
    bool TimedOut = false;
};

TEST_F(ApplicationTest, IsTheProgramsAppControlWhileItLives) {
    EXPECT_EQ(&AppControl(), App.get());
    EXPECT_EQ(Application, App.get());
    App.reset();
    EXPECT_NE(&AppControl(), static_cast<IApplicationService*>(nullptr));
    EXPECT_EQ(Application, nullptr);
}

TEST_F(ApplicationTest, TerminateFromAnotherThreadEndsTheLoop) {
    auto deadline = Deadline(60000);
    BodyThread other([] {
        Sleep(200);
        AppControl().Terminate();
    });
    App->Run();
    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(App->Terminated());
    // Nothing of the request is left to end this thread's next wait.
    EXPECT_EQ(WaitWithMessages(100), WaitResult::TimedOut);
}

TEST_F(ApplicationTest, TerminateFromAnotherThreadEndsAnOpenMessageBoxAndTheLoop) {
    auto deadline = Deadline(60000);
    int answer = -1;
    TTimer opener;
    opener.SetInterval(50);
    opener.SetOnTimer([&] {
        opener.SetEnabled(false);
        answer = MessageBoxA(nullptr, "waiting", BoxCaption, MB_OK);
    });
    BodyThread other([] {
        while (!FindWindowA("#32770", BoxCaption)) Sleep(10);
        AppControl().Terminate();
    });
    App->Run();
    EXPECT_FALSE(TimedOut);
    EXPECT_NE(answer, -1) << "the box returned";
    EXPECT_EQ(FindWindowA("#32770", BoxCaption), nullptr);
}

// With nothing in the queue: a loop that looked for the request only after a message would
// sit until the deadline.
TEST_F(ApplicationTest, TerminateBeforeRunEndsRunAtOnce) {
    auto deadline = Deadline(60000);
    App->Terminate();
    App->Run();
    EXPECT_FALSE(TimedOut);
}

TEST_F(ApplicationTest, TheHookSeesPostedMessagesFirstAndMayKeepThemFromTheWindow) {
    TestForm form;
    HWND hwnd = form.Handle();
    std::vector<WPARAM> hooked;
    App->SetOnMessage([&](MSG& msg) {
        if (msg.message != WM_TEST_COMMAND) return false;
        hooked.push_back(msg.wParam);
        if (msg.wParam == 2) throw Exception("hook failed");
        return msg.wParam == 1;  // 1 is handled here, the others go on to the window
    });
    for (WPARAM w : {1, 2, 3}) PostMessageA(hwnd, WM_TEST_COMMAND, w, 0);
    form.OnCommand = [&] {
        if (form.Commands.size() == 1) App->Terminate();
    };
    auto deadline = Deadline(60000);
    App->Run();
    EXPECT_EQ(hooked, (std::vector<WPARAM>{1, 2, 3}));
    // 2 failed in the hook: reported, and the loop went on; it was not dispatched.
    EXPECT_EQ(form.Commands, (std::vector<WPARAM>{3}));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Message, "hook failed");
}

// Help on a file that is not in the program folder would do nothing and say nothing: the
// user is told which file is missing, and the help engine is not asked.
TEST_F(ApplicationTest, HelpWithoutItsFileSaysWhichFileIsMissing) {
    struct Recorder : IMessageBoxService, IHelpService {
        std::vector<std::string> Boxes, Calls;
        int Show(const AnsiString& text, const AnsiString&, unsigned) override {
            Boxes.push_back(text);
            return idOK;
        }
        bool Help(const AnsiString& file, unsigned, unsigned long, const AnsiString&) override {
            Calls.push_back(file);
            return true;
        }
    } r;
    SetMessageBoxService(&r);
    SetHelpService(&r);
    const std::string present = GetProgramDir() + "tvhelp_present.hlp";
    HANDLE f = CreateFileA(present.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);

    App->HelpFile = "tvhelp_missing.hlp";
    EXPECT_FALSE(App->HelpJump("Welcome"));
    EXPECT_FALSE(App->HelpCommand(11, 0));
    EXPECT_EQ(r.Boxes, std::vector<std::string>(
                           2, "Help cannot be shown: the help file \"tvhelp_missing.hlp\" is not in the program folder."));
    EXPECT_TRUE(r.Calls.empty());
    // A topic described elsewhere too says where.
    r.Boxes.clear();
    EXPECT_FALSE(App->HelpJump("Keys", "See keys.md."));
    EXPECT_EQ(r.Boxes, std::vector<std::string>{"Help cannot be shown: the help file \"tvhelp_missing.hlp\" is not in "
                                                "the program folder.\r\n\r\nSee keys.md."});

    r.Boxes.clear();
    App->HelpFile = "tvhelp_present.hlp";
    EXPECT_TRUE(App->HelpJump("Welcome"));
    EXPECT_TRUE(r.Boxes.empty());
    EXPECT_EQ(r.Calls, std::vector<std::string>{"tvhelp_present.hlp"});

    DeleteFileA(present.c_str());
    SetMessageBoxService(nullptr);
    SetHelpService(nullptr);
}

TEST(Form, IsAHiddenTopLevelWindowWithTheExactClassAndCaption) {
    TestForm form;
    EXPECT_FALSE(form.HandleAllocated());
    EXPECT_EQ(FindWindowA("TvTestForm", "Taskvane Test Form"), nullptr);
    HWND hwnd = form.Handle();
    EXPECT_EQ(FindWindowA("TvTestForm", "Taskvane Test Form"), hwnd);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(GetParent(hwnd), nullptr);
    form.DestroyHandle();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Form, PostedCommandsReachItsProcedureWhileAMessageBoxIsOpen) {
    TestForm form;
    HWND hwnd = form.Handle();
    form.OnCommand = [] {
        if (HWND box = FindWindowA("#32770", BoxCaption)) PostMessageA(box, WM_COMMAND, IDOK, 0);
    };
    BodyThread poster([hwnd] {
        while (!FindWindowA("#32770", BoxCaption)) Sleep(10);
        PostMessageA(hwnd, WM_TEST_COMMAND, 42, 0);
    });
    // The box's own loop must dispatch the command; the command closes the box.
    const DWORD start = GetTickCount();
    MessageBoxA(nullptr, "waiting", BoxCaption, MB_OK);
    EXPECT_LT(GetTickCount() - start, 60000u);
    EXPECT_EQ(form.Commands, std::vector<WPARAM>{42});
}

TEST(Form, ACloseRequestAsksCloseQueryFirst) {
    TestForm form;
    HWND hwnd = form.Handle();
    form.AllowClose = false;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(form.Closed);
    form.AllowClose = true;
    form.Close();
    EXPECT_TRUE(form.Closed);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(form.HandleAllocated());
}

TEST(Form, AnExceptionInItsProcedureGoesToTheHandler) {
    std::vector<ExceptionReport> reports;
    SetExceptionHandler([&](const ExceptionReport& r) { reports.push_back(r); });
    TestForm form;
    form.OnCommand = [] { StrToInt("x"); };
    SendMessageA(form.Handle(), WM_TEST_COMMAND, 0, 0);
    SetExceptionHandler(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].ClassName, "EConvertError");
}

TEST(Component, AnOwnerFreesWhatItOwnsUnlessFreedBefore) {
    struct Probe : TComponent {
        Probe(TComponent* owner, std::vector<int>& log, int id) : TComponent(owner), Log(log), Id(id) {}
        ~Probe() override { Log.push_back(Id); }
        std::vector<int>& Log;
        int Id;
    };
    std::vector<int> freed;
    auto* owner = new Probe(nullptr, freed, 0);
    new Probe(owner, freed, 1);
    auto* second = new Probe(owner, freed, 2);
    new Probe(owner, freed, 3);
    delete second;
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    // The owner's own destructor body runs first; then its components, last made first.
    EXPECT_EQ(freed, (std::vector<int>{2, 0, 3, 1}));
}

// --- Timers ---

// Dispatches messages for ms.
// Serves this thread's timers for ms, or until done(); a busy machine may hand out ticks late,
// so what must happen is waited for with a generous deadline, and what must not for a while.
void Pump(DWORD ms, const std::function<bool()>& done = {}) { WaitWithMessages(ms, done); }
const DWORD Generous = 10000;

TEST(Timer, RunsOnlyWhenEnabledWithAnIntervalAndAHandler) {
    struct Case {
        const char* name;
        bool enabled;
        unsigned interval;
        bool handler;
        bool ticks;
    } cases[] = {
        {"all set", true, 30, true, true},
        {"disabled", false, 30, true, false},
        {"interval 0", true, 0, true, false},
        {"no handler", true, 30, false, false},
    };
    for (const Case& c : cases) {
        int ticks = 0;
        TTimer t;
        t.SetEnabled(c.enabled);
        t.SetInterval(c.interval);
        if (c.handler) t.SetOnTimer([&] { ++ticks; });
        Pump(c.ticks ? Generous : 300, [&] { return ticks > 0; });
        EXPECT_EQ(ticks > 0, c.ticks) << c.name;
    }
}

TEST(Timer, DisablingStopsTheTicksAndEnablingStartsThemAgain) {
    int ticks = 0;
    TTimer t;
    t.SetInterval(20);
    t.SetOnTimer([&] { ++ticks; });
    Pump(Generous, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    t.SetEnabled(false);
    Pump(30);
    const int stopped = ticks;
    Pump(200);
    EXPECT_EQ(ticks, stopped);
    t.SetEnabled(true);
    Pump(Generous, [&] { return ticks > stopped; });
    EXPECT_GT(ticks, stopped);
}

TEST(Timer, AHandlerMayFreeItsOwnTimer) {
    int ticks = 0;
    TTimer* t = new TTimer;
    t->SetInterval(20);
    t->SetOnTimer([&] {
        ++ticks;
        delete t;
    });
    Pump(Generous, [&] { return ticks > 0; });
    Pump(300);
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, AFailingHandlerIsReportedAndTheTimerGoesOn) {
    std::vector<ExceptionReport> reports;
    SetExceptionHandler([&](const ExceptionReport& r) { reports.push_back(r); });
    int ticks = 0;
    TTimer t;
    t.SetInterval(20);
    t.SetOnTimer([&] {
        ++ticks;
        throw Exception("tick failed");
    });
    Pump(Generous, [&] { return ticks >= 2; });
    SetExceptionHandler(nullptr);
    EXPECT_GE(ticks, 2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].Message, "tick failed");
}

TEST(Timer, TicksOnTheThreadThatMadeIt) {
    std::atomic<DWORD> tickedOn{0};
    DWORD madeOn = 0;
    BodyThread worker([&] {
        madeOn = GetCurrentThreadId();
        TTimer t;
        t.SetInterval(20);
        t.SetOnTimer([&] { tickedOn = GetCurrentThreadId(); });
        SleepWithMessages(300);
    });
    worker.WaitFor();
    EXPECT_EQ(tickedOn.load(), madeOn);
    EXPECT_NE(madeOn, GetCurrentThreadId());
}

}  // namespace
