// TThread: the two flags, the stop event, waiting, and calls handed to the GUI thread (this
// test's main thread).
#include "classlib/ExceptionHandler.h"
#include "classlib/Thread.h"
#include "classlib/Wait.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// A thread whose body is given by the test.
class BodyThread : public TThread {
public:
    // Body runs as Execute and receives the thread object, so it can poll Terminated or call
    // Synchronize.
    explicit BodyThread(std::function<void(BodyThread&)> body) : Body(std::move(body)) {}
    // Stops and joins the thread before Body, a member of this class, is destroyed. Otherwise a
    // running Execute could call a destroyed function object.
    ~BodyThread() override { StopAndWait(); }
    using TThread::Synchronize;

private:
    void Execute() override { Body(*this); }
    std::function<void(BodyThread&)> Body;
};

// SetUp makes this test's main thread the owner of the synchronize window, so it is the GUI
// thread. TearDown removes any exception handler a test installed.
class Thread : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitSynchronizeWindow()); }
    void TearDown() override { SetExceptionHandler(nullptr); }
};

TEST_F(Thread, AStopRequestIsNotTheEndOfTheBody) {
    // The event is manual-reset and starts unsignalled, so the body stays in its wait until the
    // test sets it.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BodyThread t([&](BodyThread&) { WaitForSingleObject(release, 60000); });
    EXPECT_FALSE(t.Started());
    t.Start();
    EXPECT_THROW(t.Start(), EThread);
    t.Terminate();
    EXPECT_TRUE(t.Terminated());
    Sleep(50);
    // Terminate only raises the flag. The body, blocked in a plain wait, keeps running, so
    // Finished stays false.
    EXPECT_FALSE(t.Finished()) << "asked to stop, still in its wait";
    SetEvent(release);
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    CloseHandle(release);
}

TEST_F(Thread, AStopRequestEndsTheThreadsWaits) {
    std::atomic<bool> slept{true};
    // slept starts true, so a false value shows that SleepWithMessages returned early, cut short
    // by Terminate.
    BodyThread t([&](BodyThread&) { slept = SleepWithMessages(60000); });
    t.Start();
    Sleep(50);
    const DWORD start = GetTickCount();
    t.Terminate();
    t.WaitFor();
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
    EXPECT_LT(GetTickCount() - start, 30000u);  // long before the minute, however busy the machine
    EXPECT_FALSE(slept);
}

TEST_F(Thread, SynchronizedCallsRunOnTheGuiThreadWhileItWaitsForTheThread) {
    const DWORD gui = GetCurrentThreadId();
    std::vector<DWORD> ranOn;
    BodyThread t([&](BodyThread& self) {
        // Each call blocks the worker until the GUI thread has run it, so ranOn ends with three
        // entries.
        for (int i = 0; i < 3; ++i) self.Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
    });
    t.Start();
    // WaitFor must serve them, or this would never return.
    t.WaitFor();
    EXPECT_EQ(ranOn, std::vector<DWORD>(3, gui));
    // On the GUI thread the call is direct.
    DWORD direct = 0;
    TThread::Synchronize([&] { direct = GetCurrentThreadId(); });
    EXPECT_EQ(direct, gui);
    EXPECT_TRUE(TThread::IsGuiThread());
}

const char BoxCaption[] = "Taskvane synchronize test";

// Finds the box by the standard dialog class and this caption, then posts IDOK, which closes it.
// Nothing happens if the box is not open.
void CloseBox() {
    if (HWND box = FindWindowA("#32770", BoxCaption)) PostMessageA(box, WM_COMMAND, IDOK, 0);
}
void CALLBACK CloseBoxLate(HWND, UINT, UINT_PTR, DWORD) { CloseBox(); }

TEST_F(Thread, SynchronizedCallsAreServedInsideAModalLoop) {
    // A message box runs its own loop; the call must get through it. The synchronized call
    // closes the box; if it never came, the late timer does, and the test fails.
    std::atomic<bool> served{false};
    BodyThread t([&](BodyThread& self) {
        while (!FindWindowA("#32770", BoxCaption)) Sleep(10);
        self.Synchronize([&] {
            served = true;
            CloseBox();
        });
    });
    // This is a thread timer with no window. Its callback is dispatched by whatever loop runs on
    // this thread, which here is the box's loop.
    UINT_PTR late = SetTimer(nullptr, 0, 60000, CloseBoxLate);
    t.Start();
    MessageBoxA(nullptr, "waiting", BoxCaption, MB_OK);
    KillTimer(nullptr, late);
    EXPECT_TRUE(served);
    t.WaitFor();
}

TEST_F(Thread, AnExceptionInASynchronizedCallIsRaisedInTheCallingThread) {
    std::string caught;
    BodyThread t([&](BodyThread& self) {
        try {
            // The conversion fails on the GUI thread, and Synchronize carries the EConvertError
            // back and rethrows it in the worker.
            self.Synchronize([] { StrToInt("12a"); });
        } catch (const EConvertError& e) {
            caught = e.Message;
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(caught, "'12a' is not a valid integer value");
}

TEST_F(Thread, AnExceptionLeavingTheBodyGoesToTheHandler) {
    std::vector<ExceptionReport> reports;
    SetExceptionHandler([&](const ExceptionReport& r) { reports.push_back(r); });
    // The exception leaves Execute, yet the thread still ends as Finished, and the handler gets
    // one report with the class name and message.
    BodyThread t([](BodyThread&) { throw EConvertError("bad"); });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::string(reports[0].ClassName), "EConvertError");
    EXPECT_EQ(std::string(reports[0].Message), "bad");
}

TEST_F(Thread, DeletingARunningThreadStopsItAndWaits) {
    std::atomic<bool> returned{false};
    auto* t = new BodyThread([&](BodyThread& self) {
        while (!self.Terminated()) Sleep(5);
        returned = true;
    });
    t->Start();
    // The destructor stops the thread and waits, so the body has seen Terminated and returned
    // before delete finishes.
    delete t;
    EXPECT_TRUE(returned);
}

TEST_F(Thread, OnlyOneThreadOwnsTheSynchronizeWindow) {
    // Both flags start true, so a false value proves the body ran the calls.
    std::atomic<bool> otherGot{true};
    std::atomic<bool> otherIsGui{true};
    BodyThread t([&](BodyThread&) {
        // The main thread took the window in SetUp, so a second thread's request fails and that
        // thread is not the GUI thread.
        otherGot = InitSynchronizeWindow();
        otherIsGui = TThread::IsGuiThread();
    });
    t.Start();
    t.WaitFor();
    EXPECT_FALSE(otherGot);
    EXPECT_FALSE(otherIsGui);
}

}  // namespace
