// DDE conversations: a server on a thread of its own (its own DDE instance and message loop),
// the client on the test's main thread.
#include "classlib/Dde.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "classlib/Wait.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A per-process name, so parallel test programs never answer each other.
AnsiString TestService() { return Format("TvDdeTest%lu", GetCurrentProcessId()); }

// Hosts the DDE server on a thread of its own, so the client's calls on the test's thread cross
// threads. The constructor returns once Execute has opened the server, or after 60 seconds.
class ServerThread : public TThread {
public:
    ServerThread() {
        // Manual-reset and unsignalled. Execute sets it once, right after Open, which releases the
        // constructor's wait.
        Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Start();
        // Without this wait a test could connect before Execute has registered the service.
        WaitForSingleObject(Ready, 60000);
    }
    ~ServerThread() override {
        // The thread is stopped and joined before Ready is closed, because Execute sets that
        // event.
        StopAndWait();
        CloseHandle(Ready);
    }

    // Returns a copy taken under Lock, so the test's thread can read while the handler may still
    // append.
    std::vector<std::vector<std::string>> Macros() {
        std::lock_guard<std::mutex> lock(Lock);
        return Received;
    }
    // Written by the handler on the server's thread and zero until the first macro. A test
    // compares it with ThreadID().
    std::atomic<DWORD> HandlerThread{0};
    // Set by a test before it connects. The handler then closes the server after recording the
    // next macro.
    std::atomic<bool> CloseOnNextMacro{false};

private:
    void Execute() override {
        // Built inside Execute rather than in the constructor, so the server belongs to this
        // thread and its message loop. The service name is per process and the topic is System.
        TDdeServerConv server("System", TestService());
        server.OnExecuteMacro = [&](const TStringList& lines) {
            HandlerThread = GetCurrentThreadId();
            std::vector<std::string> copy(lines.begin(), lines.end());
            // A first line of FAIL throws before anything is recorded. The failing-handler test
            // expects the client to see the macro refused and one EConvertError report.
            if (!copy.empty() && copy[0] == "FAIL") throw EConvertError("macro failed");
            {
                // The braces scope the lock, so Close below runs without holding Lock.
                std::lock_guard<std::mutex> lock(Lock);
                Received.push_back(copy);
            }
            if (CloseOnNextMacro) server.Close();
        };
        // Answers only the item Status, with Running. False for any other item makes the client's
        // RequestData fail.
        server.OnRequest = [](const AnsiString& item, AnsiString& value) {
            if (item != "Status") return false;
            value = "Running";
            return true;
        };
        // Stored before Ready is set, so the constructor's caller can read it once construction
        // returns.
        Opened = server.Open();
        SetEvent(Ready);
        // Serves the conversations until the test asks this thread to stop.
        WaitWithMessages(INFINITE);
    }

    HANDLE Ready;
    std::mutex Lock;
    std::vector<std::vector<std::string>> Received;

public:
    bool Opened = false;
};

// Collects every exception report passed to the program's handler. The handler lambda captures
// nothing and reaches the list as statics. SetUp clears the list so each test counts its own
// reports.
class Dde : public ::testing::Test {
protected:
    void SetUp() override {
        Reports.clear();
        SetExceptionHandler([](const ExceptionReport& r) {
            // Reports arrive from the server's thread, hence the lock.
            std::lock_guard<std::mutex> lock(ReportLock);
            Reports.push_back(r);
        });
    }
    // Removed after each test, so no handler is left writing into the list between tests.
    void TearDown() override { SetExceptionHandler(nullptr); }

    static std::mutex ReportLock;
    static std::vector<ExceptionReport> Reports;
};
std::mutex Dde::ReportLock;
std::vector<ExceptionReport> Dde::Reports;

TEST_F(Dde, AMacroArrivesAsLinesOnTheServersThread) {
    ServerThread server;
    ASSERT_TRUE(server.Opened);
    TDdeClientConv client;
    ASSERT_TRUE(client.Connect(TestService(), "System")) << client.LastError();
    EXPECT_TRUE(client.ExecuteMacro("LAUNCH: Backup"));
    // Both CRLF and bare LF split lines, so this one macro arrives as three lines.
    EXPECT_TRUE(client.ExecuteMacro("PLAYSTEPS: REM: one\r\nREM: two\nREM: three"));
    TStringList lines;
    lines.Add("CLEARLOG");
    lines.Add("");
    lines.Add("x");
    EXPECT_TRUE(client.ExecuteMacroLines(lines));
    EXPECT_EQ(server.Macros(), (std::vector<std::vector<std::string>>{
                                   {"LAUNCH: Backup"},
                                   {"PLAYSTEPS: REM: one", "REM: two", "REM: three"},
                                   {"CLEARLOG", "", "x"},
                               }));
    // Shows the handler ran on the server's own thread, not on the client's.
    EXPECT_EQ(server.HandlerThread.load(), server.ThreadID());
}

TEST_F(Dde, ServiceAndTopicCompareWithoutCaseAndAnUnknownTopicIsRefused) {
    ServerThread server;
    TDdeClientConv client;
    // A lower-case service and an upper-case topic still connect.
    EXPECT_TRUE(client.Connect(TestService().LowerCase(), "SYSTEM")) << client.LastError();
    // A second Connect on the same client, to a topic the server refuses, leaves the client not
    // connected.
    EXPECT_FALSE(client.Connect(TestService(), "Other"));
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(client.LastError().Pos("no server answered"), 0) << client.LastError();
    // With no conversation, ExecuteMacro fails without reaching any server.
    EXPECT_FALSE(client.ExecuteMacro("CLEARLOG"));
    EXPECT_EQ(client.LastError(), "Not connected");
}

TEST_F(Dde, RequestsGetTheValueOfAKnownItemOnly) {
    ServerThread server;
    TDdeClientConv client;
    ASSERT_TRUE(client.Connect(TestService(), "System"));
    AnsiString value;
    EXPECT_TRUE(client.RequestData("Status", value));
    EXPECT_EQ(value, "Running");
    EXPECT_FALSE(client.RequestData("Other", value));
}

TEST_F(Dde, AFailingHandlerRefusesTheMacroAndIsReported) {
    ServerThread server;
    TDdeClientConv client;
    ASSERT_TRUE(client.Connect(TestService(), "System"));
    EXPECT_FALSE(client.ExecuteMacro("FAIL"));
    // The server goes on.
    EXPECT_TRUE(client.ExecuteMacro("after"));
    // Read under the lock, since the report was added on the server's thread.
    std::lock_guard<std::mutex> lock(ReportLock);
    // One report only: the macro after FAIL was handled normally.
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].ClassName, "EConvertError");
}

TEST_F(Dde, AClosedServerNoLongerAnswers) {
    ServerThread server;
    // Set before connecting, so the very first macro closes the server.
    server.CloseOnNextMacro = true;
    TDdeClientConv client;
    ASSERT_TRUE(client.Connect(TestService(), "System"));
    // The result is not checked; only the effect on later connections is tested.
    client.ExecuteMacro("close");
    // Pumps messages for 200 ms so the close, done on the server's thread, takes effect before the
    // second client tries.
    WaitWithMessages(200);
    TDdeClientConv second;
    EXPECT_FALSE(second.Connect(TestService(), "System"));
}

TEST(DdeService, IsTheProgramsNameWithoutExtension) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string name = path;
    // Keeps the text after the last backslash or slash. With no separator, npos + 1 wraps to 0 and
    // the whole string stays.
    name = name.substr(name.find_last_of("\\/") + 1);
    EXPECT_EQ(ProgramDdeService() + ".exe", name);
}

}  // namespace
