#include "taskmodel/TaskList.h"

#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"

#include <algorithm>

namespace {

const char Header[] = "__TVTLST__";
const size_t HeaderLength = sizeof(Header) - 1;

void PutLine(std::string& out, const std::string& line) {
    out += line;
    out += "\r\n";
}

void PutNumber(std::string& out, int value) { PutLine(out, IntToStr(value)); }

void PutList(std::string& out, const TStringList& list) {
    PutNumber(out, list.Count());
    for (const AnsiString& line : list) PutLine(out, line);
}

// The record of one task, in the order the file has always used.
void WriteRecord(std::string& out, const TVTask& t) {
    PutLine(out, t.Name);
    PutLine(out, TVTaskList::FormatTaskDate(t.NextRun));
    PutNumber(out, t.Repeat);
    PutNumber(out, t.Interval);
    PutNumber(out, t.FrequencyUnit);
    PutNumber(out, t.Active ? 1 : 0);
    PutNumber(out, t.Reserved);
    PutNumber(out, t.ScheduleOptions);
    PutNumber(out, t.Executing ? 1 : 0);
    PutNumber(out, t.Holding ? 1 : 0);
    // The counts come from the lists themselves, not from StepCount and its kin, which only
    // say what the file held when it was read.
    PutList(out, t.Steps);
    PutList(out, t.DisabledSteps);
    PutNumber(out, t.TriggerBits);
    PutList(out, t.Details);
    PutNumber(out, t.EventBits);
    PutLine(out, t.Hotkey);
    PutLine(out, t.WindowTitle);
}

// Reads consecutive lines; running off the end raises the string list's index error.
class LineReader {
public:
    explicit LineReader(const TStringList& lines) : Lines(lines) {}
    bool AtEnd() const { return Next >= Lines.Count(); }
    const AnsiString& Text() { return Lines.Get(Next++); }
    int Number() { return StrToInt(Text()); }
    bool Flag() { return Number() != 0; }
    // A count of 0 or below reads no lines.
    void List(int count, TStringList& into) {
        for (int i = 0; i < count; ++i) into.Add(Text());
    }

private:
    const TStringList& Lines;
    int Next = 1;  // line 0 is the header
};

TVTaskPtr ReadRecord(LineReader& in) {
    auto t = std::make_shared<TVTask>();
    t->Name = in.Text();
    t->NextRun = TVTaskList::ParseTaskDate(in.Text());
    t->Repeat = in.Number();
    t->Interval = in.Number();
    t->FrequencyUnit = in.Number();
    t->Active = in.Flag();
    t->Reserved = in.Number();
    t->ScheduleOptions = in.Number();
    t->Executing = in.Flag();
    t->Holding = in.Flag();
    t->StepCount = in.Number();
    in.List(t->StepCount, t->Steps);
    t->DisabledCount = in.Number();
    in.List(t->DisabledCount, t->DisabledSteps);
    t->TriggerBits = in.Number();
    t->DetailCount = in.Number();
    in.List(t->DetailCount, t->Details);
    t->EventBits = in.Number();
    t->Hotkey = in.Text();
    t->WindowTitle = in.Text();
    return t;
}

// The part of text from pos up to the next sep (or the end); pos moves past the sep.
AnsiString Field(const std::string& text, size_t& pos, char sep) {
    const size_t start = std::min(pos, text.size());
    size_t end = text.find(sep, start);
    if (end == std::string::npos) {
        end = text.size();
        pos = end;
    } else {
        pos = end + 1;
    }
    return AnsiString(text.substr(start, end - start));
}

}  // namespace

TVTaskList::~TVTaskList() {
    for (const TVTaskPtr& t : Tasks) Disown(t);
}

void TVTaskList::Disown(const TVTaskPtr& task) { task->Owner = nullptr; }

TVTaskPtr TVTaskList::Add() {
    auto task = std::make_shared<TVTask>();
    Adopt(task);
    Tasks.push_back(task);
    return task;
}

void TVTaskList::Remove(const TVTask* task) {
    auto it = std::find_if(Tasks.begin(), Tasks.end(),
                           [task](const TVTaskPtr& t) { return t.get() == task; });
    if (it == Tasks.end()) return;
    Disown(*it);
    Tasks.erase(it);
}

void TVTaskList::Clear() {
    for (const TVTaskPtr& t : Tasks) Disown(t);
    Tasks.clear();
}

TVTaskPtr TVTaskList::GetTask(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    return Tasks[static_cast<size_t>(index)];
}

int TVTaskList::IndexOfName(const AnsiString& name) const {
    for (size_t i = 0; i < Tasks.size(); ++i)
        if (Tasks[i]->Name == name) return static_cast<int>(i);
    return -1;
}

void TVTaskList::CopyTaskData(const TVTask& from, TVTask& to) {
    if (&from == &to) return;
    to.Name = from.Name;
    to.NextRun = from.NextRun;
    to.Repeat = from.Repeat;
    to.Interval = from.Interval;
    to.FrequencyUnit = from.FrequencyUnit;
    to.Active = from.Active;
    to.Reserved = from.Reserved;
    to.ScheduleOptions = from.ScheduleOptions;
    to.TriggerBits = from.TriggerBits;
    to.Executing = from.Executing;
    to.Holding = from.Holding;
    to.Steps.Assign(from.Steps);
    to.StepCount = from.StepCount;
    to.DisabledSteps.Assign(from.DisabledSteps);
    to.DisabledCount = from.DisabledCount;
    to.DetailCount = from.DetailCount;
    to.Details.Assign(from.Details);
    to.EventBits = from.EventBits;
    to.Hotkey = from.Hotkey;
    to.WindowTitle = from.WindowTitle;
}

AnsiString TVTaskList::FormatTaskDate(TDateTime dt) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
    const char* marker = hour < 12 ? "AM" : "PM";
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return Format("%d/%d/%04d %d:%d:%d %s", month, day, year, hour12, minute, second, marker);
}

TDateTime TVTaskList::ParseTaskDate(const AnsiString& line) {
    // The reader has always taken at most 31 characters of this line.
    const std::string text = line.substr(0, 31);
    size_t pos = 0;
    const int month = StrToInt(Field(text, pos, '/'));
    const int day = StrToInt(Field(text, pos, '/'));
    const int year = StrToInt(Field(text, pos, ' '));
    int hour = StrToInt(Field(text, pos, ':'));
    const int minute = StrToInt(Field(text, pos, ':'));
    const int second = StrToInt(Field(text, pos, ' '));
    const AnsiString marker = Field(text, pos, ' ');
    if (marker == "AM" && hour == 12) hour = 0;
    else if (marker == "PM" && hour != 12) hour += 12;
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, 0);
    return TDateTime(date.Val + time.Val);
}

AnsiString TVTaskList::TasksToText() const {
    // Sized up front: a file of many tasks would otherwise pass through twice its size.
    size_t size = HeaderLength + 2;
    for (const TVTaskPtr& t : Tasks) {
        size += 20 * 13 + t->Name.size() + t->Hotkey.size() + t->WindowTitle.size();
        for (const TStringList* l : {&t->Steps, &t->DisabledSteps, &t->Details})
            for (const AnsiString& line : *l) size += line.size() + 2;
    }
    std::string out;
    out.reserve(size);
    PutLine(out, Header);
    for (const TVTaskPtr& t : Tasks) WriteRecord(out, *t);
    return AnsiString(std::move(out));
}

std::vector<TVTaskPtr> TVTaskList::TasksFromText(AnsiString text) {
    TStringList lines;
    lines.SetText(text);
    AnsiString().swap(text);  // the lines hold it all now
    LineReader in(lines);
    std::vector<TVTaskPtr> tasks;
    while (!in.AtEnd()) tasks.push_back(ReadRecord(in));
    return tasks;
}

bool TVTaskList::SaveTasks(AnsiString* err) {
    auto fail = [err](const AnsiString& why) {
        if (err) *err = why;
        return false;
    };
    if (FileName.IsEmpty()) return fail("no task file name is set");

    const AnsiString text = TasksToText();
    // Written beside the file and moved over it, so a crash or a full disk leaves either the
    // old file or the new one, never a part of one.
    const AnsiString temp = FileName + ".new";
    AnsiString why;
    if (!fileio::WriteAllDurable(temp, text, &why)) {
        fileio::Remove(temp);
        return fail(why);
    }
    // No old file yet is the usual reason this fails; the save goes on without a backup.
    fileio::CopyOver(FileName, fileio::ExtractFilePath(FileName) + "~" + fileio::ExtractFileName(FileName));
    if (!fileio::MoveOver(temp, FileName, &why)) {
        fileio::Remove(temp);
        return fail(why);
    }
    return true;
}

void TVTaskList::LoadTasks(LoadMode mode) {
    std::string text;
    AnsiString why;
    if (!fileio::ReadAll(FileName, text, &why)) {
        // An empty list here could later be saved over the user's tasks: never pretend.
        if (fileio::Exists(FileName))
            throw EInOutError(Format("Cannot read the task file \"%s\": %s", FileName.c_str(), why.c_str()));
        if (!fileio::CreateEmpty(FileName)) {
            MessageBoxes().Show(
                "Taskvane cannot seem to open the task file.  Check the settings and try restarting Taskvane.",
                "Taskvane Error", mbOK | mbIconError);
            Shell().Execute("open", "settings.exe", "", "", swShowNormal);
            AppControl().Terminate();
            return;
        }
        text.clear();
    }

    // Parsed aside first: a file that fails half-way leaves the list as it was.
    std::vector<TVTaskPtr> loaded = TasksFromText(AnsiString(std::move(text)));
    if (mode == LoadMode::Append) Tasks.reserve(Tasks.size() + loaded.size());
    for (const TVTaskPtr& t : loaded) Adopt(t);
    if (mode == LoadMode::Replace) {
        for (const TVTaskPtr& t : Tasks) Disown(t);
        Tasks = std::move(loaded);
    } else {
        Tasks.insert(Tasks.end(), std::make_move_iterator(loaded.begin()),
                     std::make_move_iterator(loaded.end()));
    }
}

bool TVTaskList::IsTaskFile(const AnsiString& fileName) {
    if (fileName.IsEmpty()) return false;
    std::string text;
    return fileio::ReadHead(fileName, HeaderLength, text) && text == Header;
}
