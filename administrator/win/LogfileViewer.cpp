#include "administrator/LogfileViewer.h"

#include "administrator/RecentMessages.h"
#include "administrator/SettingsForm.h"
#include "classlib/Controls.h"
#include "classlib/FileIO.h"
#include "taskmodel/TaskFileLock.h"
#include "classlib/Menus.h"
#include "classlib/Registry.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "classlib/Wait.h"
#include "taskmodel/Messages.h"
#include "taskmodel/ProductKey.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

TfrmLogFileContents* frmLogFileContents = nullptr;

namespace {

// Sent to the window itself: a line drawn was wider than the view's scrolling width. Not
// changed while the view draws.
const UINT WM_WIDENVIEW = WM_APP + 40;
// Sent to the window itself: a line drawn found the log file cleared or replaced since it was
// read. Read again outside the drawing.
const UINT WM_LOGREPLACED = WM_APP + 41;

TFormDef LogViewerDef() {
    TFormDef f;
    f.ClassName = "TfrmLogFileContents";
    f.Caption = "Taskvane Logfile";
    f.Width = 320;
    f.Height = 200;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    f.ExStyle = 0;
    // A list that holds no lines of its own: each is drawn from the file when it comes into
    // view, so neither opening nor following a large log costs more than the lines on screen.
    TControlDef view = ListBox("memMessages", "", 0, 0, 10, 10, LBS_OWNERDRAWFIXED | LBS_NODATA | WS_HSCROLL);
    view.Align = TAlign::Client;
    f.Controls = {view};
    return f;
}

// While the window's own part of a long read is read, its queue is looked at this often.
const DWORD ServeEveryMs = 10;

// A part of a long read, on a thread of its own; it says when its job is over.
class TPartThread final : public TThread {
public:
    TPartThread(const std::function<void()>& job, HANDLE ended) : FJob(job), FEnded(ended) { Start(); }
    ~TPartThread() override { Join(); }
    // Marked before ended is signalled (Finished comes only after): a waiter woken by the
    // signal finds it so.
    bool Over() const { return FOver.load(); }

protected:
    void Execute() override {
        // The index marks a part that failed, and reads it on the window's thread.
        try {
            FJob();
        } catch (...) {
        }
        FOver = true;
        SetEvent(FEnded);
    }

private:
    std::function<void()> FJob;
    HANDLE FEnded;
    std::atomic<bool> FOver{false};
};

const char* const PlacementNames[4] = {"VLTop", "VLLeft", "VLWidth", "VLHeight"};

AnsiString LogFileName() { return frmSettings && frmSettings->Preferences ? frmSettings->Preferences->LogFile : AnsiString(); }

// The size and first bytes of a file, to tell whether it was emptied; size -1 when it cannot be
// read.
struct LogStart {
    long long Size = -1;
    std::string Head;
};

LogStart ReadLogStart(const AnsiString& path) {
    LogStart s;
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (path.IsEmpty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return s;
    s.Size = (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    fileio::ReadHead(path, 256, s.Head, nullptr, FileReadPolicy(LockWait::Served));
    return s;
}

}  // namespace

TfrmLogFileContents::TfrmLogFileContents(TComponent* owner)
    : TForm(owner, LogViewerDef()), FIndex(MaxPiece, FileReadPolicy(LockWait::Served)) {
    frmLogFileContents = this;
    // As many parts as processors, up to eight: with other programs busy beside, each thread
    // still gets its share.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    FIndex.SetParts([this](TLogIndex::TJobs& jobs) { RunParts(jobs); }, 16 * 1024 * 1024,
                    std::min<unsigned>(8, std::max<unsigned>(2, system.dwNumberOfProcessors)));
    CloseAction = TCloseAction::Hide;
    SetMainMenu({SubMenu("mnuFile", "&File",
                         {MenuEntry("itmClear", "Clea&r"), MenuEntry("itmRefresh", "Refresh"), MenuSeparator(),
                          MenuEntry("itmSaveAs", "&Save As..."), MenuEntry("itmPrint", "&Print"), MenuSeparator(),
                          MenuEntry("itmClose", "&Close")})});
    MenuItem("itmClear")->OnClick = [this] { itmClearClick(); };
    MenuItem("itmRefresh")->OnClick = [this] { itmRefreshClick(); };
    MenuItem("itmSaveAs")->OnClick = [this] { itmSaveAsClick(); };
    MenuItem("itmPrint")->OnClick = [this] { itmPrintClick(); };
    MenuItem("itmClose")->OnClick = [this] { itmCloseClick(); };
}

TfrmLogFileContents::~TfrmLogFileContents() {
    if (frmLogFileContents == this) frmLogFileContents = nullptr;
}

HWND TfrmLogFileContents::View() const { return Control<TListBox>("memMessages")->Handle(); }

void TfrmLogFileContents::FormCreateHandle() {
    // Drawn by this window: the lines are as high as the view's font.
    HWND view = View();
    HDC dc = GetDC(view);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(view, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(view, dc);
    SendMessageA(view, LB_SETITEMHEIGHT, 0, tm.tmHeight > 0 ? tm.tmHeight : 13);
    FExtent = 0;
    FMeasured = static_cast<size_t>(-1);
}

bool TfrmLogFileContents::GetLogContents(bool incremental) {
    // Asked again while a read runs further down this thread (its messages are served): that
    // read goes on to the end of the file, which is what this one would add.
    if (FReading) return true;
    const AnsiString path = LogFileName();
    if (!incremental) FIndex.Reset();
    bool restarted = false;
    bool read = false;
    FReading = true;
    FReadStopped = false;
    SetCommandsEnabled(false);
    try {
        read = FIndex.Update(path, &restarted);
    } catch (...) {
        FReading = false;
        SetCommandsEnabled(true);
        throw;
    }
    FReading = false;
    SetCommandsEnabled(true);
    // Closed meanwhile, or the program ends: the lines found are not shown, and the next show
    // reads the file from its start.
    if (FReadStopped) {
        FReadStopped = false;
        return false;
    }
    if (!read) {
        MessageBoxes().Show("Could not open log file.", "File Error", mbOK | mbIconInformation);
        return false;
    }
    // Read again from the start (cleared or replaced): every line in view may have changed,
    // also when there are as many as before.
    if (restarted && HandleAllocated()) {
        FExtent = 0;
        FMeasured = static_cast<size_t>(-1);
        SendMessageA(View(), LB_SETHORIZONTALEXTENT, 0, 0);
        InvalidateRect(View(), nullptr, TRUE);
    }
    FRereadAsked = false;
    ShowLines();
    return true;
}

void TfrmLogFileContents::RunParts(TLogIndex::TJobs& jobs) {
    // The other parts each on a thread of its own, the first on this one, which serves the
    // window's messages between its pieces and while it waits for the others: the window
    // answers, and its close ends the read.
    const HANDLE ended = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::unique_ptr<TPartThread>> others;
    // Left by an exception, no thread reads on: they are asked to stop before they are waited
    // for.
    struct TStopAll {
        TLogIndex::TJobs& Jobs;
        bool Over = false;
        ~TStopAll() {
            if (!Over) Jobs.Stop = true;
        }
    };
    for (size_t i = 1; i < jobs.Run.size() && ended; ++i) try {
            others.emplace_back(new TPartThread(jobs.Run[i], ended));
        } catch (const EThread&) {
            // Not started: the index reads that part on this thread afterwards.
        }
    TStopAll stopAll{jobs};
    DWORD served = GetTickCount() - ServeEveryMs;
    jobs.Between = [&] {
        if (GetTickCount() - served >= ServeEveryMs) {
            served = GetTickCount();
            if (MessagesQueued() && WaitWithMessages(0, [this] { return FReadStopped; }) == WaitResult::Quit)
                FReadStopped = true;
        }
        if (FReadStopped) jobs.Stop = true;
    };
    jobs.Run[0]();
    const auto allEnded = [&] {
        for (const auto& t : others)
            if (!t->Over()) return false;
        return true;
    };
    while (!allEnded()) {
        const WaitResult r = WaitWithMessages(INFINITE, [&] { return allEnded() || (FReadStopped && !jobs.Stop); }, ended);
        // The program ends: WM_QUIT was posted again for its loop, and the wait for the threads,
        // which end at their next piece, goes on without messages.
        if (r == WaitResult::Quit) {
            FReadStopped = jobs.Stop = true;
            break;
        }
        if (FReadStopped) jobs.Stop = true;
    }
    stopAll.Over = true;
    others.clear();
    if (ended) CloseHandle(ended);
}

void TfrmLogFileContents::SetCommandsEnabled(bool on) {
    for (const char* name : {"itmClear", "itmRefresh", "itmSaveAs", "itmPrint"}) MenuItem(name)->SetEnabled(on);
}

int TfrmLogFileContents::TextWidth(HDC dc, const AnsiString& text) const {
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    return r.right;
}

void TfrmLogFileContents::Widen(int width) {
    if (width <= FExtent) return;
    FExtent = width;
    // The scroll bar that may come takes room from the lines: the last stays in view.
    HWND view = View();
    const LRESULT count = SendMessageA(view, LB_GETCOUNT, 0, 0);
    const bool atEnd = TopLine() + LinesInView() >= count;
    SendMessageA(view, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    if (atEnd && count > 0) SendMessageA(view, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

void TfrmLogFileContents::ShowLines() {
    HWND view = View();
    const size_t count = FIndex.Count();
    const bool added = static_cast<size_t>(SendMessageA(view, LB_GETCOUNT, 0, 0)) != count;
    if (added) SendMessageA(view, LB_SETCOUNT, count, 0);
    if (count == 0) {
        FExtent = 0;
        FMeasured = static_cast<size_t>(-1);
        SendMessageA(view, LB_SETHORIZONTALEXTENT, 0, 0);
    } else if (FIndex.Longest() != FMeasured) {
        // The line with the most bytes is the likely widest; a wider one widens the view when
        // it is drawn.
        FMeasured = FIndex.Longest();
        HDC dc = GetDC(view);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(view, WM_GETFONT, 0, 0)));
        const int width = TextWidth(dc, FIndex.Piece(FMeasured));
        SelectObject(dc, old);
        ReleaseDC(view, dc);
        Widen(width + 6);
    }
    if (added && count > 0) {
        // The newest line in view, each line from its start.
        SendMessageA(view, LB_SETTOPINDEX, count - 1, 0);
        SendMessageA(view, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
    }
}

void TfrmLogFileContents::DrawLine(const DRAWITEMSTRUCT& item) {
    if (item.itemID == static_cast<UINT>(-1)) return;
    const AnsiString text = FIndex.Piece(item.itemID);
    if (FIndex.Stale() && !FRereadAsked) {
        FRereadAsked = true;
        PostMessageA(Handle(), WM_LOGREPLACED, 0, 0);
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int mode = SetBkMode(item.hDC, TRANSPARENT);
    const COLORREF colour = SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT r = item.rcItem;
    r.left += 2;
    DrawTextA(item.hDC, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_VCENTER);
    SetTextColor(item.hDC, colour);
    SetBkMode(item.hDC, mode);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
    const int width = TextWidth(item.hDC, text) + 6;
    if (width > FExtent) PostMessageA(Handle(), WM_WIDENVIEW, static_cast<WPARAM>(width), 0);
}

LRESULT TfrmLogFileContents::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DRAWITEM && HandleAllocated() && reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem == View()) {
        DrawLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (msg == WM_WIDENVIEW) {
        Widen(static_cast<int>(wParam));
        return 0;
    }
    if (msg == WM_LOGREPLACED) {
        // During a read the file is read again when it is over, if a line drawn then is stale.
        if (FRereadAsked && Visible() && !FReading) GetLogContents(true);
        return 0;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

std::vector<AnsiString> TfrmLogFileContents::Lines() const {
    std::vector<AnsiString> lines;
    FIndex.ForEach([&lines](const AnsiString& line) { lines.push_back(line); });
    return lines;
}

int TfrmLogFileContents::TopLine() const { return static_cast<int>(SendMessageA(View(), LB_GETTOPINDEX, 0, 0)); }

int TfrmLogFileContents::LinesInView() const {
    RECT r;
    GetClientRect(View(), &r);
    const int height = static_cast<int>(SendMessageA(View(), LB_GETITEMHEIGHT, 0, 0));
    return height > 0 ? (r.bottom - r.top) / height : 0;
}

void TfrmLogFileContents::FormShow() {
    if (FReading) {
        // Closed and shown again while its read still ran: that read goes on to the end.
        FReadStopped = false;
        return;
    }
    int values[4] = {DefaultTop, DefaultLeft, DefaultWidth, DefaultHeight};
    TRegistry reg;
    if (OpenProductKey(reg, AnsiString(), false))
        for (int i = 0; i < 4; ++i) try {
                if (reg.ValueExists(PlacementNames[i])) values[i] = reg.ReadInteger(PlacementNames[i]);
            } catch (const ERegistryException&) {
                // A value of another type keeps the default.
            }
    SetWindowPos(Handle(), nullptr, values[1], values[0], values[2], values[3], SWP_NOZORDER | SWP_NOACTIVATE);
    FIndex.Reset();
    ShowLines();
    // Shown before the read: a long one can be closed before it is over.
    ShowWindow(Handle(), SW_SHOW);
    GetLogContents(false);
}

void TfrmLogFileContents::itmRefreshClick() { GetLogContents(true); }

void TfrmLogFileContents::itmClearClick() {
    if (FReading) return;
    if (MessageBoxes().Show("Clear log file?", "Clear Log File?", mbYesNo | mbIconQuestion | mbDefButton2) != idYes)
        return;
    const AnsiString path = LogFileName();
    bool cleared = false;
    AnsiString why;
    if (FindLauncherWindow()) {
        // The launcher holds the log file open: it empties it itself. It may not have: a
        // launcher that answers but could not empty the file leaves it as it was.
        const LogStart before = ReadLogStart(path);
        cleared = SendLauncherMacro("CLEARLOG", AnsiString(), &why);
        if (cleared && before.Size > 0) {
            const LogStart after = ReadLogStart(path);
            cleared = after.Size < before.Size || after.Head.compare(0, before.Head.size(), before.Head) != 0;
        }
    } else if (std::FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "w")) {
        std::fclose(f);
        cleared = true;
    }
    if (!cleared) {
        // The lines are still in the file, so they stay in view.
        MessageBoxes().Show(why.IsEmpty() ? AnsiString("Couldn't clear log file.") : "Couldn't clear log file.\r\n" + why,
                            "File Error.", mbOK | mbIconWarning);
        return;
    }
    // Read from the start again: a log written past its old length before the next refresh
    // would otherwise be shown from the middle.
    FIndex.Reset();
    ShowLines();
}

void TfrmLogFileContents::itmSaveAsClick() {
    const AnsiString name = AskStatusLinesFile();
    if (name.IsEmpty()) return;
    // The file itself, byte for byte as it is now: what the view shows may be older, and the
    // log's own line ends are kept.
    fileio::TPieceReader in(LogFileName(), FileReadPolicy(LockWait::Served));
    if (LogFileName().IsEmpty() || in.Error() != 0) {
        MessageBoxes().Show("Could not open log file.", "File Error", mbOK | mbIconInformation);
        return;
    }
    // Saved as itself: the bytes are there already, and a copy would empty the file first.
    fileio::TFileFacts log, target;
    if (in.Facts(log) && fileio::TPieceReader(name, TWaitPolicy::OneTry()).Facts(target) && target.Volume == log.Volume &&
        target.Index == log.Index)
        return;
    // Written beside the target and moved over it: a copy that fails half-way (a read of the
    // log refused, a full disk) leaves the file that was there whole. The user waits for it:
    // a reader of the target is waited for with the window answering and, as every such wait,
    // taking no input meanwhile, so that no second save runs beside this one.
    AnsiString why;
    TOutcome written;
    {
        const TNoticedWait move(FileMovePolicy(LockWait::Served), LockWait::Served,
                                "Waiting: another program holds " + name + " open...");
        written = fileio::ReplaceAtomic(
            name,
            [&](fileio::TDurableWriter& out, AnsiString* err) {
                std::string piece(1 << 20, '\0');
                for (size_t got; out.Error() == 0 && (got = in.Read(&piece[0], piece.size())) > 0;)
                    out.Write(piece.data(), got);
                if (in.Error() == 0) return true;
                if (err) *err = "Cannot read '" + LogFileName() + "': " + fileio::SystemErrorText(in.Error());
                return false;
            },
            &why, move.Policy());
    }
    if (!written) MessageBoxes().Show("The file could not be saved: " + why, "File Error", mbOK | mbIconError);
}

void TfrmLogFileContents::itmPrintClick() {
    if (FReading) return;
    // What the file holds now: lines found at offsets of a file since replaced would not be.
    if (!GetLogContents(true)) return;
    PrintStatusLines([this](const std::function<void(const AnsiString&)>& sink) { return FIndex.ForEach(sink); });
}

void TfrmLogFileContents::itmCloseClick() { Close(); }

void TfrmLogFileContents::FormClose() {
    if (!HandleAllocated()) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    const int values[4] = {r.top, r.left, r.right - r.left, r.bottom - r.top};
    TRegistry reg;
    // Only into a product key that is there: the viewer makes none of its own.
    if (!OpenProductKey(reg, AnsiString(), false)) return;
    try {
        for (int i = 0; i < 4; ++i) reg.WriteInteger(PlacementNames[i], values[i]);
    } catch (const ERegistryException&) {
        // The placement is a convenience; a refused write loses nothing else.
    }
}

void TfrmLogFileContents::FormHide() {
    // Closed while a read runs: the read ends.
    if (FReading) FReadStopped = true;
    if (frmSettings && frmSettings->Visible()) frmSettings->comViewLog->SetEnabled(true);
}
