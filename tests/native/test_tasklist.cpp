#include "taskmodel/TaskList.h"

#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <tuple>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return ComposeDateTime(EncodeDate(y, m, d), EncodeTime(h, n, s, ms));
}

std::string Show(TDateTime dt) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt); }

// Every field the file keeps, one per line, so that a difference shows by name. The three
// counts are left out: they say what the file held, and are checked where that matters.
std::string Dump(const TVTask& t) {
    std::ostringstream o;
    auto list = [&](const char* name, const TStringList& l) {
        o << name << ":";
        for (const AnsiString& s : l) o << " [" << s << "]";
        o << "\n";
    };
    o << "Name " << t.Name << "\nNextRun " << Show(t.NextRun) << "\nRepeat " << t.Repeat << "\nInterval "
      << t.Interval << "\nFrequencyUnit " << t.FrequencyUnit << "\nActive " << t.Active << "\nReserved "
      << t.Reserved << "\nScheduleOptions " << t.ScheduleOptions << "\nExecuting " << t.Executing
      << "\nHolding " << t.Holding << "\nTriggerBits " << t.TriggerBits << "\n";
    list("Steps", t.Steps);
    list("DisabledSteps", t.DisabledSteps);
    list("Details", t.Details);
    o << "EventBits " << t.EventBits << "\nHotkey [" << t.Hotkey << "]\nWindowTitle [" << t.WindowTitle << "]\n";
    return o.str();
}

// Two tasks that between them touch every awkward part of the format.
void FillBackup(TVTask& t) {
    t.Name = "Backup";
    t.NextRun = At(2000, 1, 1, 0, 0, 5);
    t.Repeat = 1;
    t.Interval = 2;
    t.FrequencyUnit = fuHours;
    t.Active = true;
    t.Reserved = -7;
    t.ScheduleOptions = 9;
    t.Executing = false;
    t.Holding = true;
    t.TriggerBits = 9;
    t.Steps.Add("RUN: \"C:\\Tools\\bk.exe\",\"/all, /q\",1,0");
    t.Steps.Add("  KEYS: \"caf\xE9\"");  // leading blanks and a byte above 127
    t.Steps.Add("REM: done");
    t.DisabledSteps.Add("1");
    t.Details.Add("Nightly backup");
    t.Details.Add("");
    t.EventBits = -1;
    t.Hotkey = "^!B";
    t.WindowTitle = "Backup - Notepad";
    // Stale counts: the writer must count the lists themselves.
    t.StepCount = 0;
    t.DisabledCount = 7;
    t.DetailCount = -1;
}

void FillLower(TVTask& t) {
    t.Name = "backup";
    t.NextRun = At(2024, 12, 31, 12, 30, 0);
    t.Executing = true;
}

const char Golden[] =
    "__TVTLST__\r\n"
    "Backup\r\n"
    "1/1/2000 12:0:5 AM\r\n"
    "1\r\n2\r\n1\r\n1\r\n-7\r\n9\r\n0\r\n1\r\n"
    "3\r\n"
    "RUN: \"C:\\Tools\\bk.exe\",\"/all, /q\",1,0\r\n"
    "  KEYS: \"caf\xE9\"\r\n"
    "REM: done\r\n"
    "1\r\n1\r\n"
    "9\r\n"
    "2\r\nNightly backup\r\n\r\n"
    "-1\r\n"
    "^!B\r\n"
    "Backup - Notepad\r\n"
    "backup\r\n"
    "12/31/2024 12:30:0 PM\r\n"
    "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n"
    "0\r\n0\r\n0\r\n0\r\n0\r\n"
    "\r\n"   // empty hotkey
    "\r\n";  // empty window title

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The class name and message of what f raises, or "none".
std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message;
    }
    return "none";
}

struct Recorder : IMessageBoxService, IShellService, IApplicationService {
    std::vector<std::string> calls;
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        calls.push_back("box|" + text + "|" + caption + "|" + std::to_string(flags));
        return idOK;
    }
    bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params, const AnsiString& dir,
                 int show) override {
        calls.push_back("shell|" + verb + "|" + file + "|" + params + "|" + dir + "|" + std::to_string(show));
        return true;
    }
    void Terminate() override { calls.push_back("terminate"); }
};

bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// A fresh folder per test, and services that record what would have been shown or started.
class TaskFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("tv_tasklist_" + std::to_string(rd()) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        ASSERT_TRUE(fs::create_directory(dir));
        SetMessageBoxService(&services);
        SetShellService(&services);
        SetApplicationService(&services);
    }
    void TearDown() override {
        SetMessageBoxService(nullptr);
        SetShellService(nullptr);
        SetApplicationService(nullptr);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    AnsiString Path(const std::string& name) const { return AnsiString((dir / name).string()); }
    void Write(const AnsiString& path, const std::string& data) { ASSERT_TRUE(fileio::WriteAllDurable(path, data)); }
    std::string Read(const AnsiString& path) {
        std::string data;
        EXPECT_TRUE(fileio::ReadAll(path, data, nullptr, fileio::ReadWait())) << path;
        return data;
    }
    // A list holding the two golden tasks, not yet saved.
    void FillGolden(TVTaskList& list) {
        FillBackup(*list.Add());
        FillLower(*list.Add());
    }

    fs::path dir;
    Recorder services;
};

}  // namespace

TEST_F(TaskFile, SaveWritesTheGoldenFileAndLoadGivesEveryFieldBack) {
    TVTaskList saved(Path("TASKS.TVD"));
    FillGolden(saved);
    AnsiString err;
    ASSERT_TRUE(saved.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait())) << err;
    EXPECT_EQ(Read(saved.FileName), std::string(Golden));
    EXPECT_FALSE(fs::exists(dir / "TASKS.TVD.new"));

    TVTaskList loaded(saved.FileName);
    loaded.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TVTask& t = *loaded.GetTask(i);
        EXPECT_EQ(Dump(t), Dump(*saved.GetTask(i)));
        EXPECT_EQ(t.StepCount, t.Steps.Count());
        EXPECT_EQ(t.DisabledCount, t.DisabledSteps.Count());
        EXPECT_EQ(t.DetailCount, t.Details.Count());
        EXPECT_EQ(t.Owner, &loaded);
    }
}

TEST_F(TaskFile, EmptyListIsTheHeaderAlone) {
    TVTaskList list(Path("EMPTY.TVD"));
    ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_EQ(Read(list.FileName), "__TVTLST__\r\n");
    list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
    EXPECT_EQ(list.Count(), 0);
}

// The backup is the file as it was before a save, but only a file that this list has just
// loaded whole: a damaged file must never replace the last good copy.
TEST_F(TaskFile, SaveBacksUpOnlyTheFileItHasJustLoaded) {
    const AnsiString backup = Path("~TASKS.TVD");
    const std::string good = "__TVTLST__\r\n";  // an older good copy
    struct Case {
        const char* what;
        std::function<void(TVTaskList&)> before;  // between the load and the save
        bool backedUp;
    };
    const Case cases[] = {
        {"loaded, then saved", [](TVTaskList&) {}, true},
        {"damaged on disk after the load",
         [&](TVTaskList& l) { Write(l.FileName, Replace(Golden, "\r\n-7\r\n", "\r\n-7x\r\n")); }, false},
        {"replaced on disk by another good file after the load",
         [&](TVTaskList& l) { Write(l.FileName, "__TVTLST__\r\n"); }, false},
        {"the list last loaded another file",
         [&](TVTaskList& l) {
             l.FileName = Path("OTHER.TVD");
             Write(l.FileName, Golden);
             l.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
             l.FileName = Path("TASKS.TVD");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Path("TASKS.TVD"), Golden);
        Write(backup, good);
        TVTaskList list(Path("TASKS.TVD"));
        list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        c.before(list);
        list.Remove(list.GetTask(1));
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        EXPECT_EQ(Read(backup), c.backedUp ? std::string(Golden) : good);
        EXPECT_EQ(Read(list.FileName), list.TasksToText());
        EXPECT_FALSE(fs::exists(dir / "~TASKS.TVD.new"));
    }

    // Never loaded (a new file, a list filled in memory): no backup, the save goes on.
    fs::remove(dir / "~TASKS.TVD");
    TVTaskList fresh(Path("TASKS.TVD"));
    FillGolden(fresh);
    ASSERT_TRUE(fresh.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_FALSE(fs::exists(dir / "~TASKS.TVD"));

    // A file that was created empty because it was missing is not a task file to keep.
    fs::remove(dir / "TASKS.TVD");
    Write(backup, good);
    fresh.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    AnsiString why;
    EXPECT_FALSE(fresh.BackUp(&why, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Read(backup), good);
}

// A file of several megabytes is read a piece at a time: records that straddle the pieces load
// whole, and the backup, copied as it is read, is made only of the very text that was loaded -
// a byte changed anywhere, a piece's edge included, keeps the old backup.
TEST_F(TaskFile, AFileOfManyPiecesLoadsWholeAndBacksUpOnlyItsOwnText) {
    TVTaskList made(Path("TASKS.TVD"));
    for (int i = 0; i < 3000; ++i) {
        const TVTaskPtr t = made.Add();
        t->Name = "Task " + std::to_string(i);
        for (int s = 0; s < 10; ++s) t->Steps.Add("REM: " + std::string(80, char('a' + (i + s) % 26)));
        t->StepCount = t->Steps.Count();
    }
    ASSERT_TRUE(made.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    const std::string text = Read(made.FileName);
    ASSERT_GT(text.size(), (size_t(2) << 20) + 4);  // three pieces
    const AnsiString backup = Path("~TASKS.TVD");
    for (size_t at : {size_t(0), size_t(1) << 20, (size_t(2) << 20) + 3, text.size() - 1}) {
        SCOPED_TRACE(at);
        Write(made.FileName, text);
        Write(backup, "__TVTLST__\r\n");
        TVTaskList list(made.FileName);
        list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        ASSERT_EQ(list.Count(), 3000);
        EXPECT_EQ(list.TasksToText(), text);
        if (at == 0) {
            EXPECT_TRUE(list.BackUp(nullptr, fileio::ReadWait(), fileio::MoveWait()));
            EXPECT_EQ(Read(backup), text);
            continue;
        }
        std::string changed = text;
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        Write(made.FileName, changed);
        AnsiString why;
        EXPECT_FALSE(list.BackUp(&why, fileio::ReadWait(), fileio::MoveWait()));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(Read(backup), "__TVTLST__\r\n");
        EXPECT_FALSE(fs::exists(dir / "~TASKS.TVD.new"));
    }
}

TEST_F(TaskFile, ReadOnlyFileIsNotReplaced) {
    TVTaskList list(Path("TASKS.TVD"));
    FillGolden(list);
    ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    fs::permissions(std::string(list.FileName), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    list.GetTask(0)->Name = "Changed";
    AnsiString err;
    EXPECT_FALSE(list.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait()));
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_NE(err.find(list.FileName), std::string::npos) << err;
    EXPECT_EQ(Read(list.FileName), std::string(Golden));
    EXPECT_FALSE(fs::exists(dir / "TASKS.TVD.new"));
    fs::permissions(std::string(list.FileName), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
}

TEST_F(TaskFile, DateLines) {
    struct Case {
        TDateTime value;
        const char* line;
    };
    // Written, then read back as the value less its milliseconds.
    const Case written[] = {
        {At(2000, 1, 1, 0, 0, 5), "1/1/2000 12:0:5 AM"},
        {At(2000, 1, 1, 12, 30, 0), "1/1/2000 12:30:0 PM"},
        {At(2000, 1, 1, 23, 59, 59), "1/1/2000 11:59:59 PM"},
        {At(1999, 3, 7, 9, 5, 0), "3/7/1999 9:5:0 AM"},
        {At(2024, 12, 31, 13, 0, 0), "12/31/2024 1:0:0 PM"},
        {At(2000, 1, 1, 0, 0, 5, 999), "1/1/2000 12:0:5 AM"},
        // Before 30 December 1899 the day counts down while the time of day counts up.
        {At(1850, 1, 2, 3, 4, 5), "1/2/1850 3:4:5 AM"},
        {At(1899, 12, 29, 23, 59, 59), "12/29/1899 11:59:59 PM"},
        {At(1899, 12, 29, 0, 0, 1), "12/29/1899 12:0:1 AM"},
        {At(1, 1, 1, 12, 0, 0), "1/1/0001 12:0:0 PM"},
        // 8:00 a hair below, as floating-point arithmetic leaves it: not 7:59:59.
        {TDateTime(EncodeDate(2001, 5, 6).Val + 8 * OneHour - 1e-11), "5/6/2001 8:0:0 AM"},
    };
    for (const Case& c : written) {
        EXPECT_EQ(TVTaskList::FormatTaskDate(c.value), c.line);
        EXPECT_EQ(Show(TVTaskList::ParseTaskDate(c.line)), Show(DropMilliseconds(c.value))) << c.line;
    }
    // Lines the writer never produces but a hand-edited file may hold.
    const Case read[] = {
        {At(2000, 1, 1, 12, 0, 0), "1/1/2000 12:0:0 pm"},  // only "AM" and "PM" move the hour
        {At(2000, 1, 1, 7, 0, 0), "1/1/2000 7:0:0"},
        {At(2000, 1, 1, 1, 0, 0), "0000000001/0000001/2000 1:0:0 PM"},  // 31 characters read: " P"
        {At(2000, 1, 1, 1, 2, 3), "01/01/2000 01:02:03 AM"},
    };
    for (const Case& c : read) EXPECT_EQ(Show(TVTaskList::ParseTaskDate(c.line)), Show(c.value)) << c.line;
}

TEST_F(TaskFile, BadFileRaisesSayingWhereAndLeavesTheListAsItWas) {
    const std::string golden = Golden;
    struct Case {
        const char* what;
        std::string text;
        const char* exception;
        int line;  // the header is line 1
        const char* task;
        const char* message;  // the class library's own text
    };
    const Case cases[] = {
        {"a number line with letters", Replace(golden, "\r\n-7\r\n", "\r\n-7x\r\n"), "EConvertError", 8, "Backup",
         "'-7x' is not a valid integer value"},
        {"a bad number in the second record", Replace(golden, "12:30:0 PM\r\n0\r\n", "12:30:0 PM\r\nyes\r\n"),
         "EConvertError", 27, "backup", "'yes' is not a valid integer value"},
        {"13 o'clock PM", Replace(golden, "12:0:5 AM", "13:0:0 PM"), "EConvertError", 3, "Backup",
         "Invalid argument to time encode"},
        {"30 February", Replace(golden, "1/1/2000", "2/30/1999"), "EConvertError", 3, "Backup",
         "Invalid argument to date encode"},
        {"a date without a time", Replace(golden, "1/1/2000 12:0:5 AM", "1/1/2000"), "EConvertError", 3, "Backup",
         "'' is not a valid integer value"},
        {"a frequency unit past the last", Replace(golden, "AM\r\n1\r\n2\r\n1\r\n", "AM\r\n1\r\n2\r\n11\r\n"),
         "EConvertError", 6, "Backup", "'11' is not a valid frequency unit (0 to 10)"},
        {"a frequency unit below the first", Replace(golden, "AM\r\n1\r\n2\r\n1\r\n", "AM\r\n1\r\n2\r\n-1\r\n"),
         "EConvertError", 6, "Backup", "'-1' is not a valid frequency unit (0 to 10)"},
        {"a count promising more lines than the file has", golden.substr(0, golden.find("  KEYS")),
         "EStringListError", 14, "Backup", "List index out of bounds (13)"},
        {"a count far beyond the file", Replace(golden, "\r\n3\r\nRUN", "\r\n2000000000\r\nRUN"),
         "EStringListError", 42, "Backup", "List index out of bounds (41)"},
        {"an extra empty line after the last record", golden + "\r\n", "EStringListError", 43, "",
         "List index out of bounds (42)"},
    };
    for (const Case& c : cases) {
        for (auto mode : {TVTaskList::LoadMode::Append, TVTaskList::LoadMode::Replace}) {
            TVTaskList list(Path("BAD.TVD"));
            Write(list.FileName, c.text);
            TVTaskPtr kept = list.Add();
            kept->Name = "Kept";
            const std::string expected = Format("%s: Task file \"%s\", line %d, task \"%s\": %s", c.exception,
                                                list.FileName.c_str(), c.line, c.task, c.message);
            EXPECT_EQ(Raised([&] { list.LoadTasks(mode, fileio::ReadWait()); }), expected) << c.what;
            ASSERT_EQ(list.Count(), 1) << c.what;
            EXPECT_EQ(list.GetTask(0), kept);
            EXPECT_EQ(kept->Owner, &list);
        }
    }
    EXPECT_EQ(Raised([] { TVTaskList::TasksFromText("__TVTLST__\r\nT\r\nx\r\n"); }),
              "EConvertError: line 3, task \"T\": 'x' is not a valid integer value");
}

// Lines end in CR LF, CR or LF, as a string list splits a text; LF CR is two line ends.
TEST_F(TaskFile, LineEnds) {
    TVTaskList reference;
    FillGolden(reference);
    reference.GetTask(1)->WindowTitle = "Untitled";  // the last line has text
    const std::string text = reference.TasksToText();
    auto with = [&](const std::string& end) {
        std::string out;
        size_t from = 0, at;
        while ((at = text.find("\r\n", from)) != std::string::npos) {
            out += text.substr(from, at - from) + end;
            from = at + 2;
        }
        return out;
    };
    const struct {
        const char* what;
        std::string text;
    } same[] = {
        {"LF", with("\n")},
        {"CR", with("\r")},
        {"no line end after the last line", text.substr(0, text.size() - 2)},
        {"LF, and none after the last line", with("\n").substr(0, with("\n").size() - 1)},
    };
    for (const auto& c : same) {
        const std::vector<TVTaskPtr> tasks = TVTaskList::TasksFromText(c.text);
        ASSERT_EQ(tasks.size(), 2u) << c.what;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Dump(*tasks[i]), Dump(*reference.GetTask(i))) << c.what;
    }
    EXPECT_EQ(Raised([&] { TVTaskList::TasksFromText(with("\n\r")); }),
              "EConvertError: line 3, task \"\": 'Backup' is not a valid integer value");
    EXPECT_TRUE(TVTaskList::TasksFromText("").empty());
    EXPECT_TRUE(TVTaskList::TasksFromText("__TVTLST__").empty());
}

TEST_F(TaskFile, LoadAppendsOrReplaces) {
    TVTaskList list(Path("TASKS.TVD"));
    FillGolden(list);
    ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    TVTaskPtr first = list.GetTask(0);

    list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());  // appends: every task twice
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetTask(0), first);
    EXPECT_EQ(Dump(*list.GetTask(2)), Dump(*first));

    list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_NE(list.GetTask(0), first);
    EXPECT_EQ(first->Owner, nullptr);  // dropped, but still whole for whoever holds it
    EXPECT_EQ(first->Name, "Backup");
    EXPECT_EQ(first->Steps.Count(), 3);
}

TEST_F(TaskFile, DroppedTasksStayValidForTheirHolders) {
    std::vector<TVTaskPtr> held;
    {
        TVTaskList list;
        FillGolden(list);
        held = {list.GetTask(0), list.GetTask(1)};

        list.Remove(held[1]);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(held[1]->Owner, nullptr);
        EXPECT_EQ(held[1]->Name, "backup");

        TVTask stranger;
        list.Remove(&stranger);  // not one of ours: nothing happens
        EXPECT_EQ(list.Count(), 1);

        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(held[0]->Owner, nullptr);
        EXPECT_EQ(held[0]->Steps.Get(2), "REM: done");

        TVTaskPtr fresh = list.Add();
        EXPECT_EQ(list.GetTask(0), fresh);
        held.push_back(fresh);
    }
    EXPECT_EQ(held[2]->Owner, nullptr);  // the list is gone, its last task is not
}

TEST_F(TaskFile, GetTaskOutsideTheListRaises) {
    TVTaskList list;
    FillGolden(list);
    EXPECT_EQ(Raised([&] { list.GetTask(2); }), "EListError: List index out of bounds (2)");
    EXPECT_EQ(Raised([&] { list.GetTask(-1); }), "EListError: List index out of bounds (-1)");
}

TEST_F(TaskFile, IndexOfNameIsExactAndFindsTheFirst) {
    TVTaskList list;
    FillGolden(list);
    list.Add()->Name = "Backup";
    EXPECT_EQ(list.IndexOfName("Backup"), 0);
    EXPECT_EQ(list.IndexOfName("backup"), 1);
    EXPECT_EQ(list.IndexOfName("BACKUP"), -1);
    EXPECT_EQ(list.IndexOfName("Backup "), -1);
}

TEST_F(TaskFile, CopyTaskDataCopiesEveryFieldButTheOwner) {
    TVTaskList from, to;
    TVTaskPtr source = from.Add();
    FillBackup(*source);
    TVTaskPtr target = to.Add();
    FillLower(*target);
    TVTaskList::CopyTaskData(*source, *target);
    EXPECT_EQ(Dump(*target), Dump(*source));
    EXPECT_EQ(target->StepCount, 0);
    EXPECT_EQ(target->DisabledCount, 7);
    EXPECT_EQ(target->DetailCount, -1);
    EXPECT_EQ(target->Owner, &to);
    source->Steps.Add("more");  // the lists were copied, not shared
    EXPECT_EQ(target->Steps.Count(), 3);
}

TEST_F(TaskFile, FailedSaveReturnsFalseAndLeavesTheOldFile) {
    struct Case {
        const char* what;
        std::function<bool(const AnsiString& file)> block;  // false: cannot be set up here
    };
    const Case cases[] = {
        {"the temporary file's name is taken by a folder",
         [&](const AnsiString& file) { return fs::create_directory(std::string(file) + ".new"); }},
        {"the folder is read-only",
         [&](const AnsiString&) {
             if (RunningAsRoot()) return false;  // root writes anyway
#ifdef _WIN32
             return false;  // the read-only attribute does not stop writes into a folder
#else
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
             return true;
#endif
         }},
    };
    for (const Case& c : cases) {
        TVTaskList list(Path(std::string("T") + std::to_string(&c - cases) + ".TVD"));
        FillGolden(list);
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        if (!c.block(list.FileName)) continue;
        list.GetTask(0)->Name = "Changed";
        AnsiString err;
        EXPECT_FALSE(list.SaveTasks(&err, fileio::ReadWait(), fileio::MoveWait())) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(Read(list.FileName), std::string(Golden)) << c.what;
        EXPECT_EQ(list.GetTask(0)->Name, "Changed");  // the list in memory is untouched
    }
    TVTaskList unnamed;
    EXPECT_FALSE(unnamed.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
}

TEST_F(TaskFile, MissingFileIsCreatedEmpty) {
    TVTaskList list(Path("NEW.TVD"));
    list.Add()->Name = "Kept";
    list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(fileio::Exists(list.FileName));
    EXPECT_EQ(Read(list.FileName), "");
    EXPECT_TRUE(services.calls.empty());
}

// A save cut off between writing the new file beside and moving it in leaves no task file and
// a ".new": a whole one is the tasks, and is taken; a cut one is left as it is, and said so.
// While it is the only whole copy, no save overwrites it and no load makes an empty file.
TEST_F(TaskFile, ANewFileBesideAMissingTaskFile) {
    TVTaskList golden(Path("GOLDEN.TVD"));
    FillGolden(golden);
    ASSERT_TRUE(golden.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    const std::string whole = Read(golden.FileName);
    using R = TVTaskList::TNewBeside;
    const struct {
        const char* what;
        bool file;       // a task file is there too
        std::string beside;
        R result;
    } cases[] = {
        {"whole beside nothing", false, whole, R::Taken},
        {"cut beside nothing", false, whole.substr(0, whole.size() / 2), R::Damaged},
        {"no task file at all", false, "", R::None},
        {"beside a task file", true, whole, R::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AnsiString file = Path("TASKS.TVD"), beside = file + ".new";
        fileio::Remove(file);
        fileio::Remove(beside);
        if (c.file) Write(file, "__TVTLST__\r\n");
        if (!c.beside.empty()) Write(beside, c.beside);
        AnsiString why;
        if (c.result == R::Taken) {
            TVTaskList list(file);
            list.Add()->Name = "Not saved";
            EXPECT_TRUE(TVTaskList::NewBesideIsTheOnlyCopy(file, fileio::ReadWait()));
            EXPECT_FALSE(list.SaveTasks(&why, fileio::ReadWait(), fileio::MoveWait()));
            EXPECT_NE(why.find(beside), std::string::npos) << why;
            EXPECT_NE(Raised([&] { list.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait()); }).find(".new"), std::string::npos);
            EXPECT_FALSE(fileio::Exists(file)) << "an empty task file was made";
            EXPECT_EQ(Read(beside), c.beside);
        }
        EXPECT_EQ(TVTaskList::TakeNewBeside(file, fileio::ReadWait(), fileio::MoveWait(), &why), c.result);
        switch (c.result) {
        case R::Taken:
            EXPECT_EQ(Read(file), whole);
            EXPECT_FALSE(fileio::Exists(beside));
            break;
        case R::Damaged:
            EXPECT_FALSE(why.empty());
            EXPECT_FALSE(fileio::Exists(file));
            EXPECT_EQ(Read(beside), c.beside);
            EXPECT_FALSE(TVTaskList::NewBesideIsTheOnlyCopy(file, fileio::ReadWait()));
            break;
        default:
            EXPECT_EQ(fileio::Exists(beside), !c.beside.empty());
            break;
        }
    }
}

// Whether to tell the user is the caller's choice (only a program starting up does): the
// reader raises, and the list stays as it was.
TEST_F(TaskFile, FileThatCannotBeCreatedRaisesAndKeepsTheList) {
    ASSERT_TRUE(fs::create_directory(dir / "AFOLDER.TVD"));
    for (const AnsiString& name : {Path("NOFOLDER/TASKS.TVD"), Path("AFOLDER.TVD"), AnsiString()}) {
        TVTaskList list(name);
        list.Add()->Name = "Kept";
        const std::string raised = Raised([&] { list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait()); });
        EXPECT_EQ(raised.rfind("EInOutError: Cannot create the task file \"" + name + "\"", 0), 0u) << raised;
        EXPECT_EQ(list.Count(), 1) << name;
        EXPECT_TRUE(services.calls.empty()) << name;
    }
}

// A file that is there but cannot be read must not pass for an empty task list.
TEST_F(TaskFile, FileThatExistsButCannotBeReadRaises) {
    std::vector<AnsiString> names;
#ifdef __linux__
    names.push_back("/proc/self/mem");  // opens, but reading its first page fails
#endif
#ifndef _WIN32
    if (!RunningAsRoot()) {
        const AnsiString locked = Path("LOCKED.TVD");
        Write(locked, Golden);
        fs::permissions(std::string(locked), fs::perms::none);
        names.push_back(locked);
    }
#endif
    if (names.empty()) GTEST_SKIP() << "no unreadable file can be made here (tests/win holds one open)";
    for (const AnsiString& name : names) {
        TVTaskList list(name);
        list.Add()->Name = "Kept";
        const std::string raised = Raised([&] { list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait()); });
        EXPECT_EQ(raised.rfind("EInOutError: ", 0), 0u) << raised;
        EXPECT_NE(raised.find(name), std::string::npos) << raised;
        EXPECT_EQ(list.Count(), 1);
        EXPECT_TRUE(services.calls.empty());
    }
}

TEST_F(TaskFile, IsTaskFile) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no such file
        bool expected;
    };
    const Case cases[] = {
        {"A.TVD", "__TVTLST__\r\nBackup\r\n", true},
        {"B.TVD", "__TVTLST__", true},
        {"C.TVD", "__TVTLST__ and more on the line\r\n", true},
        {"D.TVD", "__TVTLST_\r\n", false},
        {"E.TVD", "__tvtlst__\r\n", false},
        {"F.TVD", " __TVTLST__\r\n", false},
        {"G.TVD", "", false},
        {"MISSING.TVD", nullptr, false},
    };
    for (const Case& c : cases) {
        if (c.content) Write(Path(c.name), c.content);
        EXPECT_EQ(TVTaskList::IsTaskFile(Path(c.name), fileio::ReadWait()), c.expected) << c.name;
    }
    EXPECT_FALSE(TVTaskList::IsTaskFile("", fileio::ReadWait()));
    EXPECT_FALSE(TVTaskList::IsTaskFile(AnsiString(dir.string()), fileio::ReadWait()));
}

namespace {

// The text with the moves made as the timer's save makes them.
// The same moves on the text handed over in pieces of every size must find the same lines.
std::string Moved(const std::string& text, std::vector<TVTaskList::TRecordMove>& moves) {
    std::string out = text;
    using Changes = std::vector<std::tuple<size_t, size_t, std::string>>;
    Changes changes;
    const std::vector<TVTaskList::TRecordMove> before = moves;
    TVTaskList::MoveRecords(text, moves, [&](size_t at, size_t length, const AnsiString& with) {
        changes.emplace_back(at, length, with);
    });
    for (size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        std::vector<TVTaskList::TRecordMove> again = before;
        Changes inPieces;
        size_t pos = 0;
        TVTaskList::MoveRecords(
            [&](char* into, size_t max) {
                const size_t n = std::min(max, text.size() - pos);
                std::memcpy(into, text.data() + pos, n);
                pos += n;
                return n;
            },
            piece, again, [&](size_t at, size_t length, const AnsiString& with) { inPieces.emplace_back(at, length, with); });
        EXPECT_EQ(inPieces, changes) << "pieces of " << piece;
    }
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        out.replace(std::get<0>(*it), std::get<1>(*it), std::get<2>(*it));
    return out;
}

TVTaskList::TRecordMove Move(const std::string& name, TDateTime fileDue, TDateTime next, bool deactivate = false) {
    TVTaskList::TRecordMove m;
    m.Name = name;
    m.FileDueMs = DateTimeToMSecs(fileDue);
    m.NextRun = next;
    m.Deactivate = deactivate;
    return m;
}

}  // namespace

// The timer's moves change the next-run line (and Active when the run ended the task) of the
// record whose next run is still the one the launcher knew, and not one byte else.
TEST_F(TaskFile, MovesChangeOnlyTheirLinesOfTheRecordsStillAsKnown) {
    const std::string golden = Golden;
    const TDateTime backupDue = TVTaskList::ParseTaskDate("1/1/2000 12:0:5 AM");
    const TDateTime lowerDue = TVTaskList::ParseTaskDate("12/31/2024 12:30:0 PM");
    const TDateTime later = EncodeDate(2031, 2, 3) + EncodeTime(4, 5, 6, 0);
    struct Case {
        const char* what;
        std::vector<TVTaskList::TRecordMove> moves;
        std::string expected;
        std::vector<bool> made;
    };
    const Case cases[] = {
        {"a move", {Move("Backup", backupDue, later)},
         Replace(golden, "1/1/2000 12:0:5 AM", "2/3/2031 4:5:6 AM"), {true}},
        {"a move that ends the task",
         {Move("backup", lowerDue, later, true)},
         Replace(golden, "12/31/2024 12:30:0 PM\r\n0\r\n0\r\n0\r\n0\r\n", "2/3/2031 4:5:6 AM\r\n0\r\n0\r\n0\r\n0\r\n"),
         {true}},
        {"a record rescheduled by the other program meanwhile", {Move("Backup", later, later + 1)}, golden, {false}},
        {"a task no longer in the file", {Move("Gone", backupDue, later)}, golden, {false}},
        {"two moves", {Move("backup", lowerDue, later), Move("Backup", backupDue, later)},
         Replace(Replace(golden, "1/1/2000 12:0:5 AM", "2/3/2031 4:5:6 AM"), "12/31/2024 12:30:0 PM",
                 "2/3/2031 4:5:6 AM"),
         {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TVTaskList::TRecordMove> moves = c.moves;
        EXPECT_EQ(Moved(golden, moves), c.expected);
        for (size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i].Made, c.made[i]) << i;
    }
    // Active of the first record goes to 0 when its run ended it; its line ends stay LF only.
    std::string lf = golden;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    std::vector<TVTaskList::TRecordMove> ending = {Move("Backup", backupDue, later, true)};
    EXPECT_EQ(Moved(lf, ending), Replace(Replace(lf, "1/1/2000 12:0:5 AM", "2/3/2031 4:5:6 AM"),
                                         "AM\n1\n2\n1\n1\n", "AM\n1\n2\n1\n0\n"));
    // A damaged record says where, as a load does.
    std::vector<TVTaskList::TRecordMove> none;
    EXPECT_EQ(Raised([&] { Moved(Replace(golden, "\r\n-7\r\n", "\r\n-7x\r\n"), none); }),
              "EConvertError: line 8, task \"Backup\": '-7x' is not a valid integer value");
}
