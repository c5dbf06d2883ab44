// Loading the socket library: counted loads shared by all cores, the failure stubs, and every
// way its start-up can fail (through a stand-in library).
#include "WinPath.h"

#include "internet/ctlclass/IPPort.h"
#include "internet/ctlclass/WinsockLib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// By its name alone, found beside the test program: the loader keeps 100 characters of the
// file name it is given, and the full path in a deep checkout is longer.
const std::string kFake = [] {
    const std::string path = WinPath(TV_FAKE_WSOCK);
    return path.substr(path.find_last_of('\\') + 1);
}();

// Every test starts and ends with the library unloaded and the standard file name.
class WinsockLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WinsockLoadCount(), 0u);
        stubs = Winsock;
    }
    void TearDown() override {
        SetWinsockPath("");
        EXPECT_EQ(WinsockLoadCount(), 0u);
    }
    WinsockEntryTable stubs;
};

TEST_F(WinsockLoading, CoresShareOneCountedBinding) {
    {
        CWsock a, b;
        a.Init();
        b.Init();
        a.SetWinsockLoaded(true);
        a.SetWinsockLoaded(true);  // once per core
        EXPECT_EQ(WinsockLoadCount(), 1u);
        b.SetWinsockLoaded(true);
        EXPECT_EQ(WinsockLoadCount(), 2u);
        EXPECT_TRUE(a.GetWinsockLoaded() && b.GetWinsockLoaded());
        EXPECT_NE(Winsock.socket, stubs.socket);
        EXPECT_NE(WinsockStatus(), "Down");
        EXPECT_GT(WinsockMaxSockets(), 0u);
        EXPECT_NE(GetWinsockPath(), "WSOCK32.DLL");  // the loaded module's full name

        a.SetWinsockLoaded(false);
        EXPECT_EQ(WinsockLoadCount(), 1u);
        EXPECT_NE(Winsock.socket, stubs.socket);  // b still uses it
        // b's load is released by its destructor.
    }
    EXPECT_EQ(Winsock.socket, stubs.socket);
    EXPECT_EQ(Winsock.WSAStartup, stubs.WSAStartup);
    EXPECT_EQ(WinsockStatus(), "Down");
    EXPECT_EQ(WinsockMaxSockets(), 0u);
    EXPECT_EQ(GetWinsockPath(), "WSOCK32.DLL");
}

TEST_F(WinsockLoading, StubsFailAsTheirFunctionsDocument) {
    EXPECT_EQ(Winsock.socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(Winsock.WSAGetLastError(), 10093);
    EXPECT_EQ(Winsock.inet_addr("127.0.0.1"), INADDR_NONE);
    EXPECT_EQ(Winsock.gethostbyname("localhost"), nullptr);
    EXPECT_EQ(Winsock.htons(21), 0);
    WSADATA d;
    EXPECT_EQ(Winsock.WSAStartup(0x0101, &d), 10091);
}

TEST_F(WinsockLoading, AMissingLibraryLeavesTheCoreWithSocketErrors) {
    SetWinsockPath("Z:\\no\\such\\folder\\nowsock.dll");
    EXPECT_EQ(GetWinsockPath(), "Z:\\no\\such\\folder\\nowsock.dll");
    CIPPort port;
    port.Init();
    port.SetWinsockLoaded(true);
    EXPECT_FALSE(port.GetWinsockLoaded());
    EXPECT_EQ(WinsockInfo(), "Could not load Winsock DLL.");
    port.SetRemoteAddress(0x0100007F);
    port.SetRemotePort(21);
    const int r = port.Connect(true);
    EXPECT_EQ(r, 10093);
    try {
        port.RaiseError(r);
        FAIL();
    } catch (const EInetCore& e) {
        EXPECT_EQ(std::string(e.Message), "10093: [10093] Winsock not loaded yet (WSANOTINITIALISED)");
    }
    SetWinsockPath("");
    EXPECT_EQ(GetWinsockPath(), "WSOCK32.DLL");
}

struct StartupCase {
    int result;
    WORD version;
    const char* info;
};

TEST_F(WinsockLoading, EveryFailedStartupIsAFailureAndCountsNothing) {
    HMODULE fake = LoadLibraryA(kFake.c_str());
    ASSERT_NE(fake, nullptr) << kFake;
    auto configure = reinterpret_cast<void (*)(int, WORD)>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeWsockConfigure")));
    auto counts = reinterpret_cast<void (*)(int*, int*)>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeWsockCounts")));
    ASSERT_TRUE(configure && counts);
    SetWinsockPath(kFake.c_str());

    const StartupCase cases[] = {
        {10022, 0x0101, "Version not supported."},
        {10092, 0x0101, "Version not supported."},
        {10091, 0x0101, "Network subsystem not ready."},
        {10067, 0x0101, "[10067] Too many processes"},  // a result nobody names
        {10004, 0x0101, "[10004] Interrupted system call"},
        {0, 0x0001, "Incompatible Winsock version."},
        {0, 0x0202, "Incompatible Winsock version."},
    };
    for (const StartupCase& c : cases) {
        configure(c.result, c.version);
        CWsock core;
        core.Init();
        core.SetWinsockLoaded(true);
        EXPECT_FALSE(core.GetWinsockLoaded()) << c.result << "/" << c.version;
        EXPECT_EQ(WinsockInfo(), c.info);
        EXPECT_EQ(WinsockLoadCount(), 0u);
        EXPECT_EQ(Winsock.WSAStartup, stubs.WSAStartup);
        EXPECT_EQ(WinsockStatus(), "Down");
        int startups, cleanups;
        counts(&startups, &cleanups);
        // A start-up that worked is closed again; one that failed is not.
        EXPECT_EQ(cleanups, startups) << c.result << "/" << c.version;
    }

    configure(0, 0x0101);
    {
        CWsock core;
        core.Init();
        core.SetWinsockLoaded(true);
        EXPECT_TRUE(core.GetWinsockLoaded());
        EXPECT_EQ(WinsockInfo(), "Fake Winsock");
        EXPECT_EQ(WinsockStatus(), "Running");
        EXPECT_EQ(WinsockMaxSockets(), 7u);
        EXPECT_EQ(WinsockMaxDatagramSize(), 512u);
        EXPECT_EQ(WinsockLoadCount(), 1u);
        // Entries the library lacks keep their stubs.
        EXPECT_EQ(Winsock.socket, stubs.socket);
        EXPECT_NE(Winsock.WSAStartup, stubs.WSAStartup);
    }
    int startups, cleanups;
    counts(&startups, &cleanups);
    EXPECT_EQ(startups, 1);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(WinsockInfo(), "");
    FreeLibrary(fake);
}

}  // namespace
