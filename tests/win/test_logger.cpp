#include "taskmodel/Logger.h"

#include "classlib/DateTime.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct BoxRecorder : IMessageBoxService {
    struct Call { AnsiString text, caption; unsigned flags; };
    std::vector<Call> calls;
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        calls.push_back({text, caption, flags});
        return idOK;
    }
};

// Each test gets an empty folder of its own under the temp folder.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "tvlog" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        path = dir + "test.log";
        DeleteFileA(path.c_str());
        SetMessageBoxService(&boxes);
    }
    void TearDown() override {
        SetNowHook(nullptr);
        SetMessageBoxService(nullptr);
        DeleteFileA(path.c_str());
        RemoveDirectoryA(dir.c_str());
    }
    std::string dir, path;
    BoxRecorder boxes;
};

void SetClock(TDateTime t) {
    SetNowHook([t] { return t; });
}

TEST_F(LoggerTest, LineBytes) {
    const TDateTime day = EncodeDate(1999, 5, 4);
    struct { TDateTime at; const char* text; const char* line; } cases[] = {
        {day + EncodeTime(14, 3, 7, 0), "Task Started", "(05/04/1999 2:03:07 PM) - Task Started\n\r"},
        {day, "Backup::Started", "(05/04/1999) - Backup::Started\n\r"},  // midnight: no time
        {day + EncodeTime(0, 0, 1, 0), "", "(05/04/1999 12:00:01 AM) - \n\r"},
        {EncodeDate(2001, 12, 31) + EncodeTime(23, 59, 59, 0), "x", "(12/31/2001 11:59:59 PM) - x\n\r"},
        // A text from anywhere (a script's Print, a server's reply) stays one line.
        {day, "Script: a\r\n(05/04/1999) - forged", "(05/04/1999) - Script: a\\r\\n(05/04/1999) - forged\n\r"},
        {day, "C:\\in\tx\x1B", "(05/04/1999) - C:\\in\tx\\x1B\n\r"},
    };
    TTVLogger log;
    log.SetLogFile(path);
    log.SetEnabled(true);
    ASSERT_TRUE(log.GetEnabled());
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetClock(c.at);
        EXPECT_TRUE(log.LogEvent(c.text, 1));
        expected += c.line;
        EXPECT_EQ(ReadFileBytes(path), expected);  // flushed at once, appended in order
    }
}

TEST_F(LoggerTest, Threshold) {
    struct { int threshold, level; bool written; } cases[] = {
        {0, 0, true}, {0, 90, true}, {1, 0, false}, {1, 1, true},
        {20, 1, false}, {20, 19, false}, {20, 20, true}, {20, 30, true},
        {90, 30, false}, {90, 90, true},
    };
    SetClock(EncodeDate(1999, 5, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threshold) + " / " + std::to_string(c.level));
        DeleteFileA(path.c_str());
        TTVLogger log;
        log.SetLogFile(path);
        log.SetThreshold(c.threshold);
        log.ToggleActivate(true);
        EXPECT_EQ(log.LogEvent("e", c.level), c.written);
        EXPECT_EQ(ReadFileBytes(path), c.written ? "(05/04/1999) - e\n\r" : "");
    }
}

TEST_F(LoggerTest, AppendsAfterWhateverIsInTheFile) {
    SetClock(EncodeDate(1999, 5, 4));
    WriteFileBytes(path, "old\n\r");
    TTVLogger log;
    EXPECT_FALSE(log.LogEvent("closed", 1));  // a new logger is closed
    log.SetLogFile(path);
    log.ToggleActivate(true);
    EXPECT_TRUE(log.LogEvent("one", 1));
    // Another writer (the other program, a restarted launcher) appends in between.
    {
        std::ofstream other(path, std::ios::binary | std::ios::app);
        other << "other\n\r";
    }
    EXPECT_TRUE(log.LogEvent("two", 1));
    EXPECT_EQ(ReadFileBytes(path), "old\n\r(05/04/1999) - one\n\rother\n\r(05/04/1999) - two\n\r");

    log.ToggleActivate(false);
    EXPECT_FALSE(log.GetEnabled());
    EXPECT_FALSE(log.LogEvent("dropped", 1));
    EXPECT_EQ(ReadFileBytes(path).find("dropped"), std::string::npos);
}

TEST_F(LoggerTest, UnopenableFileLeavesLoggingOff) {
    TTVLogger log;
    log.SetLogFile(dir + "no such folder\\x.log");
    log.ToggleActivate(true);
    EXPECT_FALSE(log.GetEnabled());
    EXPECT_FALSE(log.LogEvent("lost", 0));
}

TEST_F(LoggerTest, ClearLog) {
    SetClock(EncodeDate(1999, 5, 4));
    WriteFileBytes(path, "old lines\n\r");
    TTVLogger log;
    log.SetLogFile(path);
    ASSERT_FALSE(log.GetEnabled());

    EXPECT_TRUE(log.ClearLog());
    EXPECT_EQ(ReadFileBytes(path), "");
    EXPECT_TRUE(log.GetEnabled());  // on afterwards, although it was off
    EXPECT_TRUE(log.LogEvent("after", 1));
    EXPECT_EQ(ReadFileBytes(path), "(05/04/1999) - after\n\r");
    EXPECT_TRUE(boxes.calls.empty());

    // A file that cannot be emptied is reported.
    log.SetLogFile(dir + "no such folder\\x.log");
    EXPECT_FALSE(log.ClearLog());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Could not clear log.");
    EXPECT_EQ(boxes.calls[0].caption, "File Error");
    EXPECT_EQ(boxes.calls[0].flags, unsigned(mbOK | mbIconInformation));
}

// The default log file is beside the program whatever the program is called and whatever the
// current folder is.
TEST_F(LoggerTest, EmptyLogFileMeansTheProgramFolder) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string exeDir(exe);
    exeDir.erase(exeDir.rfind('\\') + 1);
    EXPECT_EQ(GetProgramDir(), exeDir);
    EXPECT_EQ(TTVLogger::GetFilePath(), exeDir);

    const std::string expected = exeDir + "Taskvane.log";
    DeleteFileA(expected.c_str());
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    SetCurrentDirectoryA(dir.c_str());
    {
        TTVLogger log;
        log.SetEnabled(true);
        EXPECT_TRUE(log.GetEnabled());
        EXPECT_EQ(log.GetLogFile(), expected);
        EXPECT_TRUE(FileExists(expected));

        // Clearing with no path clears nothing but still turns logging on at the default.
        TTVLogger other;
        EXPECT_FALSE(other.ClearLog());
        EXPECT_TRUE(other.GetEnabled());
        EXPECT_EQ(other.GetLogFile(), expected);
        EXPECT_TRUE(boxes.calls.empty());
    }
    SetCurrentDirectoryA(cwd);
    EXPECT_FALSE(FileExists(dir + "Taskvane.log"));
    DeleteFileA(expected.c_str());
}

// The lines of a log text that the writers below produce. Returns the first damaged line
// (empty when all are whole); an unterminated last line is left alone when tailOpen, since a
// reader may catch a write half done.
const std::regex kWholeLine(
    R"(\(\d\d/\d\d/\d{4}( \d{1,2}:\d\d:\d\d [AP]M)?\) - T(\d) line (\d+) (x*))");

std::string LineLength(int w, int i) { return std::string((w * 7 + i) % 40, 'x'); }

std::string FirstDamagedLine(const std::string& text, bool tailOpen) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\n\r", start);
        if (end == std::string::npos) return tailOpen ? std::string() : "torn tail: " + text.substr(start);
        const std::string line = text.substr(start, end - start);
        std::smatch m;
        if (!std::regex_match(line, m, kWholeLine) ||
            m[4].str() != LineLength(std::stoi(m[2]), std::stoi(m[3])))
            return "damaged: " + line;
        start = end + 2;
    }
    return std::string();
}

// Task threads log while the GUI thread clears, closes and reopens the file. Every line in
// the log must be whole, and no line may be written through a closed handle into whatever
// file was opened next.
TEST_F(LoggerTest, ThreadsLogWhileTheLogIsClearedAndReopened) {
    TTVLogger log;
    log.SetLogFile(path);
    log.ToggleActivate(true);
    ASSERT_TRUE(log.GetEnabled());

    const int kWriters = 8, kCycles = 150;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, linesWritten{0}, strayWrites{0};
    std::string damage;  // written by the clearing thread only, read after the join

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            try {
                for (int i = 0; !stop; ++i)
                    if (log.LogEvent("T" + std::to_string(w) + " line " + std::to_string(i) + " " +
                                         LineLength(w, i), 1))
                        ++linesWritten;
            } catch (...) {
                ++failures;
            }
        });
    }
    threads.emplace_back([&] {
        try {
            for (int k = 0; k < kCycles; ++k) {
                if (damage.empty()) damage = FirstDamagedLine(ReadFileBytes(path), true);
                log.ClearLog();
                if (k % 2) {
                    log.ToggleActivate(false);
                    log.ToggleActivate(true);
                }
                Sleep(1);
            }
        } catch (...) {
            ++failures;
        }
        stop = true;
    });
    // Opens, writes and closes other files all the time, so freed handle values are reused.
    threads.emplace_back([&] {
        try {
            for (int n = 0; !stop; ++n) {
                const std::string other = dir + "other" + std::to_string(n % 4) + ".txt";
                HANDLE h = CreateFileA(other.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (h == INVALID_HANDLE_VALUE) continue;
                DWORD written;
                WriteFile(h, "mine", 4, &written, nullptr);
                Sleep(0);
                CloseHandle(h);
                if (ReadFileBytes(other) != "mine") ++strayWrites;
                DeleteFileA(other.c_str());
            }
        } catch (...) {
            ++failures;
        }
    });
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(strayWrites.load(), 0);
    EXPECT_EQ(damage, "");
    EXPECT_GT(linesWritten.load(), kCycles);
    ASSERT_TRUE(log.GetEnabled());
    EXPECT_EQ(FirstDamagedLine(ReadFileBytes(path), false), "");
}

}  // namespace
