#include "taskmodel/TaskList.h"

#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

// Reads the lines of the file's text where they lie, without copying the text into a list
// of lines first. Lines end as the string list splits them: CR, LF or CR LF, and a break at
// the very end starts no further line. Running off the end raises the string list's index
// error with the missing line's index.
//
// Given a read function instead of the text, it reads the text in pieces and holds one piece
// (and a line that runs into the next); a line it returned is valid until the next call.
class LineReader {
public:
    using ReadFunc = std::function<size_t(char* into, size_t max)>;  // 0 at the end

    explicit LineReader(std::string_view text) : Text(text) {
        if (!AtEnd()) Next();  // the header
    }
    LineReader(ReadFunc read, size_t piece) : Read(std::move(read)), Piece(piece) {
        if (!AtEnd()) Next();
    }
    bool AtEnd() {
        if (Pos >= Text.size() && Read && !Ended) Fill();
        return Pos >= Text.size();
    }
    // The 1-based number of the line read last, or of the one that was missing.
    int LineNumber() const { return Current; }
    // Where a line that Next returned starts in the whole text.
    size_t OffsetOf(std::string_view line) const { return Base + static_cast<size_t>(line.data() - Text.data()); }

    std::string_view Next() {
        Current = Index + 1;
        if (AtEnd()) throw EStringListError(Format("List index out of bounds (%d)", Index));
        if (Read)
            while (!Ended && !WholeLineHeld()) Fill();
        const char* const begin = Text.data() + Pos;
        const char* const end = Text.data() + Text.size();
        const char* p = begin;
        // Four bytes at a time while none of them lies below 14 (CR is 13, LF 10); then byte by
        // byte to the line's end. (w - 0x0E..) & ~w & 0x80.. flags a byte below 14.
        while (end - p >= 4) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            if (((w - 0x0E0E0E0Eu) & ~w & 0x80808080u) != 0) break;
            p += 4;
        }
        while (p != end && *p != '\r' && *p != '\n') ++p;
        const std::string_view line(begin, static_cast<size_t>(p - begin));
        if (p != end) p += (*p == '\r' && p + 1 != end && p[1] == '\n') ? 2 : 1;
        Pos = static_cast<size_t>(p - Text.data());
        ++Index;
        return line;
    }
    AnsiString Line() {
        const std::string_view line = Next();
        return AnsiString(line.data(), line.size());
    }
    int Number() { return StrToInt(Line()); }
    bool Flag() { return Number() != 0; }
    // A count of 0 or below reads no lines. Room is made for no more lines than the text has
    // bytes left: a damaged count must end in the index error, not in a failed allocation.
    void List(int count, TStringList& into) {
        if (count > 0) into.SetCapacity(static_cast<int>(std::min<size_t>(static_cast<size_t>(count), Text.size() - Pos)));
        for (int i = 0; i < count; ++i) into.Add(Line());
    }

private:
    // Whether the next line and its whole line break are in the buffer.
    bool WholeLineHeld() const {
        for (size_t i = Pos; i < Text.size(); ++i)
            if (Text[i] == '\n' || Text[i] == '\r') return Text[i] == '\n' || i + 1 < Text.size();
        return false;
    }
    // Keeps what is not read yet and adds a piece.
    void Fill() {
        Buf.erase(0, Pos);
        Base += Pos;
        Pos = 0;
        const size_t held = Buf.size();
        Buf.resize(held + Piece);
        const size_t got = Read(&Buf[held], Piece);
        Buf.resize(held + got);
        if (got == 0) Ended = true;
        Text = Buf;
    }

    std::string_view Text;
    size_t Pos = 0;
    int Index = 0;    // 0-based index of the next line
    int Current = 0;
    // Reading in pieces.
    ReadFunc Read;
    size_t Piece = 0;
    std::string Buf;
    size_t Base = 0;  // offset of Buf in the whole text
    bool Ended = false;
};

void ReadFields(LineReader& in, TVTask& t) {
    t.NextRun = TVTaskList::ParseTaskDate(in.Line());
    t.Repeat = in.Number();
    t.Interval = in.Number();
    t.FrequencyUnit = in.Number();
    // A unit the schedule does not know would keep a due task from ever running.
    if (t.FrequencyUnit < fuMinutes || t.FrequencyUnit > fuSeconds)
        throw EConvertError(Format("'%d' is not a valid frequency unit (0 to 10)", t.FrequencyUnit));
    t.Active = in.Flag();
    t.Reserved = in.Number();
    t.ScheduleOptions = in.Number();
    t.Executing = in.Flag();
    t.Holding = in.Flag();
    t.StepCount = in.Number();
    in.List(t.StepCount, t.Steps);
    t.DisabledCount = in.Number();
    in.List(t.DisabledCount, t.DisabledSteps);
    t.TriggerBits = in.Number();
    t.DetailCount = in.Number();
    in.List(t.DetailCount, t.Details);
    t.EventBits = in.Number();
    t.Hotkey = in.Line();
    t.WindowTitle = in.Line();
}

// One record. What fails is raised with its own class and text, preceded by where it failed,
// so a user can find the line in the file.
TVTaskPtr ReadRecord(LineReader& in, const AnsiString& source) {
    auto t = std::make_shared<TVTask>(TDateTime());
    t->Name = in.Line();
    try {
        ReadFields(in, *t);
    } catch (Exception& e) {
        AnsiString where = source.IsEmpty() ? AnsiString() : Format("Task file \"%s\", ", source.c_str());
        e.Message = where + Format("line %d, task \"%s\": ", in.LineNumber(), t->Name.c_str()) + e.Message;
        throw;
    }
    return t;
}

bool HasHeader(const std::string& text) { return text.compare(0, HeaderLength, Header) == 0; }

// Tells a text from another one, cheaply enough to run over a whole task file on every load
// and save: two 32-bit lanes, which a 32-bit processor multiplies fast. Taken in pieces as the
// file is read, so that the text need never be held whole.
class TextPrint {
public:
    void Add(const char* p, size_t n) {
        Size += n;
        while (n > 0) {
            if (Held == 0 && n >= 8) {
                Block(p);
                p += 8;
                n -= 8;
                continue;
            }
            const size_t take = std::min(n, 8 - Held);
            std::memcpy(Pending + Held, p, take);
            Held += take;
            p += take;
            n -= take;
            if (Held == 8) {
                Block(Pending);
                Held = 0;
            }
        }
    }
    uint64_t Bytes() const { return Size; }
    uint64_t Value() const {
        uint32_t a = A;
        for (size_t i = 0; i < Held; ++i) a = (a ^ static_cast<unsigned char>(Pending[i])) * 0x01000193u;
        a = (a ^ static_cast<uint32_t>(Size)) * 0x01000193u;
        return (static_cast<uint64_t>(a) << 32) | B;
    }

private:
    void Block(const char* p) {
        uint32_t w[2];
        std::memcpy(w, p, 8);
        A = (A ^ w[0]) * 0x01000193u;
        B = (B ^ w[1]) * 0x85ebca6bu;
        A ^= A >> 15;
        B ^= B >> 13;
    }

    uint32_t A = 0x811c9dc5u, B = 0x9e3779b9u;
    char Pending[8] = {};
    size_t Held = 0;
    uint64_t Size = 0;
};

// Task files are read and copied a piece at a time: a file of many tasks is never held whole
// beside the list made of it.
constexpr size_t FilePiece = 1 << 20;

AnsiString BackupName(const AnsiString& file) {
    return fileio::ExtractFilePath(file) + "~" + fileio::ExtractFileName(file);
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

namespace {

// The line as the programs write it, "m/d/yyyy h:n:s AM", read without making a string of
// each part: every task of a file has one. False for anything else, which the general reader
// below then takes (with its errors).
bool ParseWrittenDate(const std::string& line, TDateTime& out) {
    if (line.size() > 31) return false;
    size_t i = 0;
    const auto number = [&](char end, int maxDigits, int& value) {
        value = 0;
        const size_t start = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start < static_cast<size_t>(maxDigits))
            value = value * 10 + (line[i++] - '0');
        if (i == start || i >= line.size() || line[i] != end) return false;
        ++i;
        return true;
    };
    int month, day, year, hour, minute, second;
    if (!number('/', 2, month) || !number('/', 2, day) || !number(' ', 4, year) || !number(':', 2, hour) ||
        !number(':', 2, minute) || !number(' ', 2, second))
        return false;
    const std::string marker = line.substr(i);
    if (marker != "AM" && marker != "PM") return false;
    if (marker == "AM" && hour == 12) hour = 0;
    else if (marker == "PM" && hour != 12) hour += 12;
    out = ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, 0));
    return true;
}

}  // namespace

TDateTime TVTaskList::ParseTaskDate(const AnsiString& line) {
    TDateTime written;
    if (ParseWrittenDate(line, written)) return written;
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
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, 0));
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

std::vector<TVTaskPtr> TVTaskList::TasksFromText(const std::string& text, const AnsiString& source) {
    LineReader in(text);
    std::vector<TVTaskPtr> tasks;
    while (!in.AtEnd()) tasks.push_back(ReadRecord(in, source));
    return tasks;
}

namespace {

void MoveRecordsIn(LineReader& in, std::vector<TVTaskList::TRecordMove>& moves,
                   const std::function<void(size_t at, size_t length, const AnsiString& with)>& replaceLine,
                   const AnsiString& source) {
    const auto replace = [&](std::string_view line, const AnsiString& with) {
        replaceLine(in.OffsetOf(line), line.size(), with);
    };
    const auto skipList = [&](int count) {
        for (int i = 0; i < count; ++i) in.Next();
    };
    while (!in.AtEnd()) {
        const std::string name(in.Next());
        try {
            TVTaskList::TRecordMove* move = nullptr;
            for (TVTaskList::TRecordMove& m : moves)
                if (!m.Made && m.Name == name) {
                    move = &m;
                    break;
                }
            const std::string_view due = in.Next();
            if (move) {
                const TDateTime fileDue = TVTaskList::ParseTaskDate(AnsiString(due.data(), due.size()));
                if (DateTimeToMSecs(fileDue) == move->FileDueMs) replace(due, TVTaskList::FormatTaskDate(move->NextRun));
                else move = nullptr;  // changed by the other program: its schedule stands
            }
            for (int i = 0; i < 3; ++i) in.Number();  // Repeat, Interval, FrequencyUnit
            const std::string_view active = in.Next();
            if (move && move->Deactivate) replace(active, "0");
            if (move) move->Made = true;
            for (int i = 0; i < 4; ++i) in.Number();  // Reserved, ScheduleOptions, Executing, Holding
            skipList(in.Number());                    // steps
            skipList(in.Number());                    // disabled steps
            in.Number();                              // TriggerBits
            skipList(in.Number());                    // details
            in.Number();                              // EventBits
            in.Next();                                // Hotkey
            in.Next();                                // WindowTitle
        } catch (Exception& e) {
            AnsiString where = source.IsEmpty() ? AnsiString() : Format("Task file \"%s\", ", source.c_str());
            e.Message = where + Format("line %d, task \"%s\": ", in.LineNumber(), name.c_str()) + e.Message;
            throw;
        }
    }
}

}  // namespace

void TVTaskList::MoveRecords(std::string_view text, std::vector<TRecordMove>& moves,
                             const std::function<void(size_t at, size_t length, const AnsiString& with)>& replace,
                             const AnsiString& source) {
    LineReader in(text);
    MoveRecordsIn(in, moves, replace, source);
}

void TVTaskList::MoveRecords(const std::function<size_t(char* into, size_t max)>& read, size_t piece,
                             std::vector<TRecordMove>& moves,
                             const std::function<void(size_t at, size_t length, const AnsiString& with)>& replace,
                             const AnsiString& source) {
    LineReader in(read, piece);
    MoveRecordsIn(in, moves, replace, source);
}

TOutcome TVTaskList::SaveTasks(AnsiString* err, const TWaitPolicy& readWait, const TWaitPolicy& moveWait) {
    if (FileName.IsEmpty()) {
        if (err) *err = "no task file name is set";
        return TTry::Failed;
    }
    if (NewBesideIsTheOnlyCopy(FileName, readWait)) {
        if (err)
            *err = Format("\"%s\" is missing and \"%s.new\" beside it is the only whole copy of the tasks; it was left as "
                          "it is",
                          FileName.c_str(), FileName.c_str());
        return TTry::Failed;
    }
    const AnsiString text = TasksToText();
    // No backup (no file yet, or one that did not load) is no reason to keep the changes back.
    BackUp(nullptr, readWait, moveWait);
    // Written beside the file and moved over it, so a crash or a full disk leaves either the
    // old file or the new one, never a part of one; a read-only file is left as it is.
    return fileio::WriteAllAtomicVia(FileName, FileName + ".new", text, err, moveWait);
}

TOutcome TVTaskList::BackUp(AnsiString* err, const TWaitPolicy& readWait, const TWaitPolicy& moveWait) {
    if (LoadedFile.IsEmpty() || LoadedFile != FileName) {
        if (err) *err = Format("\"%s\" is not the task file last loaded; its backup is kept", FileName.c_str());
        return TTry::Failed;
    }
    fileio::TPieceReader in(FileName, readWait);
    if (in.Held()) {
        if (err) *err = Format("Cannot read '%s': %s", FileName.c_str(), fileio::SystemErrorText(in.Error()).c_str());
        return TOutcome(TTry::Refused, in.Error());
    }
    // Copied beside the backup as it is read; moved over it only when the copy is the text
    // this list was loaded from.
    return fileio::ReplaceAtomicVia(
        BackupName(FileName), BackupName(FileName) + ".new",
        [&](fileio::TDurableWriter& out, AnsiString* why) {
            TextPrint print;
            std::string head;
            std::string piece(FilePiece, '\0');
            while (const size_t got = in.Read(&piece[0], piece.size())) {
                if (head.size() < HeaderLength) head.append(piece, 0, std::min(got, HeaderLength - head.size()));
                print.Add(piece.data(), got);
                out.Write(piece.data(), got);
            }
            if (in.Error() != 0) {
                if (why) *why = Format("Cannot read '%s': %s", FileName.c_str(), fileio::SystemErrorText(in.Error()).c_str());
                return false;
            }
            if (!HasHeader(head) || print.Value() != LoadedPrint) {
                if (why) *why = Format("\"%s\" is not the task file last loaded; its backup is kept", FileName.c_str());
                return false;
            }
            return true;
        },
        err, moveWait);
}

namespace {

TVTaskList::TRead Read(const AnsiString& fileName, bool createMissing, const TWaitPolicy& readWait) {
    TVTaskList::TRead read;
    read.FileName = fileName;
    fileio::TPieceReader in(fileName, readWait);
    // Not opened, or nothing at all could be read from it (a folder of that name).
    const auto unreadable = [&] {
        const AnsiString why = Format("Cannot open '%s': %s", fileName.c_str(), fileio::SystemErrorText(in.Error()).c_str());
        // An empty list here could later be saved over the user's tasks: never pretend.
        // A file missing for a moment (a replace half-way) is waited for, not made anew; nor
        // is one whose only whole copy lies beside it.
        const AnsiString cannot = Format("Cannot read the task file \"%s\": %s", fileName.c_str(), why.c_str());
        if (in.Held()) throw ETaskFileHeld(cannot);
        if (!createMissing || fileio::ExistsAfterWait(fileName, readWait)) throw EInOutError(cannot);
        if (TVTaskList::NewBesideIsTheOnlyCopy(fileName, readWait))
            throw EInOutError(Format("Cannot read the task file \"%s\": it is missing, and \"%s.new\" beside it holds "
                                     "the tasks",
                                     fileName.c_str(), fileName.c_str()));
        if (!fileio::CreateEmpty(fileName))
            throw EInOutError(Format("Cannot create the task file \"%s\": %s", fileName.c_str(), why.c_str()));
        read.Tasks.clear();
        read.Print = TextPrint().Value();
        return read;
    };
    if (in.Error() != 0) return unreadable();
    // The tasks are made as the pieces come, so that the text is never held whole beside them;
    // parsed aside all the same: a file that fails half-way leaves the list as it was.
    TextPrint print;
    LineReader lines(
        [&](char* into, size_t max) {
            const size_t got = in.Read(into, max);
            print.Add(into, got);
            return got;
        },
        FilePiece);
    // A read that failed half-way is no end of the file, nor a record cut short.
    const auto readFailed = [&] {
        return EInOutError(Format("Cannot read the task file \"%s\": Cannot read '%s': %s", fileName.c_str(),
                                  fileName.c_str(), fileio::SystemErrorText(in.Error()).c_str()));
    };
    try {
        while (!lines.AtEnd()) read.Tasks.push_back(ReadRecord(lines, fileName));
    } catch (const Exception&) {
        if (in.Error() == 0) throw;
        if (print.Bytes() == 0) return unreadable();
        throw readFailed();
    }
    if (in.Error() != 0) {
        if (print.Bytes() == 0) return unreadable();
        throw readFailed();
    }
    read.Print = print.Value();
    return read;
}

}  // namespace

TVTaskList::TRead TVTaskList::ReadTasks(const AnsiString& fileName, const TWaitPolicy& readWait) {
    return Read(fileName, false, readWait);
}

void TVTaskList::LoadTasks(LoadMode mode, const TWaitPolicy& readWait) { TakeTasks(Read(FileName, true, readWait), mode); }

void TVTaskList::TakeTasks(TRead&& read, LoadMode mode) {
    std::vector<TVTaskPtr> loaded = std::move(read.Tasks);
    LoadedFile = read.FileName;
    LoadedPrint = read.Print;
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

namespace {

// Whether the file loads whole, and why not.
bool LoadsWhole(const AnsiString& fileName, const TWaitPolicy& readWait, AnsiString* why) {
    try {
        if (!TVTaskList::IsTaskFile(fileName, readWait)) {
            if (why) *why = Format("\"%s\" is not a task file", fileName.c_str());
            return false;
        }
        TVTaskList::ReadTasks(fileName, readWait);
        return true;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
}

}  // namespace

bool TVTaskList::NewBesideIsTheOnlyCopy(const AnsiString& fileName, const TWaitPolicy& readWait) {
    const AnsiString beside = fileName + ".new";
    return !fileName.IsEmpty() && !fileio::Exists(fileName) && fileio::Exists(beside) &&
           LoadsWhole(beside, readWait, nullptr);
}

TVTaskList::TNewBeside TVTaskList::TakeNewBeside(const AnsiString& fileName, const TWaitPolicy& readWait,
                                                 const TWaitPolicy& moveWait, AnsiString* report) {
    const AnsiString beside = fileName + ".new";
    // The ".new" first: without one there is nothing to take, and no absence of the task file
    // is waited out (a start whose program folder holds no task file would wait for it).
    if (fileName.IsEmpty() || !fileio::Exists(beside) || fileio::ExistsAfterWait(fileName, readWait))
        return TNewBeside::None;
    AnsiString why;
    const auto say = [&](TNewBeside result, const AnsiString& text) {
        if (report) *report = text;
        return result;
    };
    if (!LoadsWhole(beside, readWait, &why))
        return say(TNewBeside::Damaged,
                   Format("The task file \"%s\" is missing. \"%s\" beside it, left by a save that did not end, "
                          "cannot be read (%s); it was left as it is.",
                          fileName.c_str(), beside.c_str(), why.c_str()));
    // One move: the ".new" stays the only copy until the task file has its name.
    if (!fileio::MoveOver(beside, fileName, &why, moveWait))
        return say(TNewBeside::Kept, Format("The task file \"%s\" is missing, and \"%s\" beside it, which holds the "
                                            "tasks, could not be taken in its place (%s); it was left as it is.",
                                            fileName.c_str(), beside.c_str(), why.c_str()));
    return say(TNewBeside::Taken, Format("The task file \"%s\" was missing; \"%s\", written whole by a save that did "
                                         "not end, was taken as the task file.",
                                         fileName.c_str(), beside.c_str()));
}

bool TVTaskList::IsTaskFile(const AnsiString& fileName, const TWaitPolicy& readWait) {
    if (fileName.IsEmpty()) return false;
    std::string text;
    return fileio::ReadHead(fileName, HeaderLength, text, nullptr, readWait) && text == Header;
}
