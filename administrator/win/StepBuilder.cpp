/*
 * Runs the Step Builder dialog, where the steps of one task are put together from a command tree
 * and edited as a list. EditSteps loads the task's step lines into FList, shows the window modally
 * and returns whether OK, Apply or a saving Cancel handed the lines back. Each edit first copies
 * the check boxes and selection from the list view into FList with ReadRows, then changes FList,
 * then redraws the view from it with ShowRows. Adding or editing a step goes through
 * frmParameters, which turns a command code or an existing line into a step line. Mail body files
 * of SMTP steps are tracked as new, removed or pending, and SweepMailFiles deletes them once no
 * step in any task names them.
 */
#include "administrator/StepBuilder.h"

#include "administrator/AdminTaskList.h"
#include "administrator/Pictures.h"
#include "administrator/StepCommands.h"
#include "classlib/Application.h"
#include "classlib/Clipboard.h"
#include "classlib/ProgramDir.h"
#include "classlib/Registry.h"
#include "classlib/Services.h"
#include "taskmodel/Messages.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <algorithm>
#include <cstring>

TfrmStepBuilder* frmStepBuilder = nullptr;

namespace {

// Registry key where FormShow reads, and FormHide writes, the window's bounds and splitter
// position.
const char PlacementKey[] = "\\Software\\Kelmor\\Taskvane";
// Smallest outer size in pixels. It is applied to dragging through WM_GETMINMAXINFO and to stored
// sizes in FormShow.
constexpr int MinWidth = 423, MinHeight = 344;

// The command tree: groups, their items, the image of each node and what Add does (a command
// code for the parameter dialog, or a fixed line added as it is).
struct TreeItem {
    const char* Caption;
    // Index into the command image lists that FormCreateHandle builds.
    int Image;
    int Code;           // -1: a fixed line
    const char* Fixed;  // the fixed line, or nullptr
};
// A subgroup finds its parent by the parent's Caption among the groups placed before it. A parent
// must therefore come before its subgroups in CommandTree, and group captions must differ.
struct TreeGroup {
    const char* Caption;
    int Image;
    const char* Parent;  // a subgroup's group; nullptr for a group at the top
    std::vector<TreeItem> Items;
};

// Built once on the first call and shared afterwards; the order here is the order shown in the
// tree. Internet has no items of its own and serves only as the parent of FTP, E-Mail and
// Connection.
const std::vector<TreeGroup>& CommandTree() {
    static const std::vector<TreeGroup> tree = {
        {"General", 80, nullptr,
         {{"Start an application", 56, scStart, nullptr},
          {"Open a document", 57, scOpen, nullptr},
          {"Send keystrokes", 58, scSend, nullptr},
          {"Print a document", 59, scPrint, nullptr},
          {"Message", 33, scMessage, nullptr},
          {"Reminder", 14, scReminder, nullptr},
          {"Play a sound", 60, scSound, nullptr},
          {"DDE Command", 61, scDde, nullptr},
          {"Comment", 62, scRem, nullptr}}},
        {"Window", 28, nullptr,
         {{"Focus", 18, scFocus, nullptr},
          {"Maximize", 32, scMaximize, nullptr},
          {"Minimize", 34, scMinimize, nullptr},
          {"Restore", 38, scRestore, nullptr},
          {"Focus Window Containing", 27, scFindText, nullptr},
          {"Close", 19, scCloseWind, nullptr},
          {"Hide", 30, scHide, nullptr}}},
        {"Internet", 53, nullptr, {}},
        {"FTP", 74, "Internet",
         {{"FTP Quick Send", 71, scFtpUpload, nullptr},
          {"FTP Quick Retrieve", 70, scFtpDownload, nullptr},
          {"FTP Login", 67, scFtpLogin, nullptr},
          {"FTP Rename", 73, scFtpRename, nullptr},
          {"FTP Upload", 63, scFtpUploadEx, nullptr},
          {"FTP Download", 66, scFtpDnloadEx, nullptr},
          {"FTP Delete", 65, scFtpDelete, nullptr},
          {"FTP Make Directory", 69, scFtpMakeDir, nullptr},
          {"FTP Remove Directory", 72, scFtpRemDir, nullptr},
          {"FTP Logout", 68, -1, StepLineFtpLogout},
          {"FTP Change Directory", 64, scFtpCd, nullptr}}},
        {"E-Mail", 26, "Internet", {{"Check for mail", 55, scPop, nullptr}, {"Send Message", 26, scSmtp, nullptr}}},
        {"Connection", 21, "Internet", {{"Dial-up", 21, scInternet, nullptr}}},
        {"System", 75, nullptr,
         {{"Reboot", 79, -1, StepLineReboot},
          {"Shutdown", 77, -1, StepLineShutdownWindows},
          {"Quit Taskvane", 78, -1, StepLineShutdownTaskvane},
          {"Logout", 76, -1, StepLineLogout}}},
        {"File I/O", 17, nullptr,
         {{"Copy a file", 22, scCopy, nullptr},
          {"Move a file", 35, scMove, nullptr},
          {"Rename a file", 37, scRename, nullptr},
          {"Delete a file", 25, scDelete, nullptr},
          {"Create a directory", 23, scMakeDir, nullptr},
          {"Remove a directory", 81, scRemDir, nullptr},
          {"Change directory", 46, scCd, nullptr}}},
        {"BASIC Scripting", 43, nullptr, {{"Run a BASIC script", 42, scScript, nullptr}}},
        {"Flow Control", 52, nullptr,
         {{"Pause", 47, scPause, nullptr}, {"Wait for a window", 49, scWait, nullptr}, {"Loop", 50, scEndLoop, nullptr}}},
        {"Recorder", 51, nullptr, {{"Record events", 51, scRecord, nullptr}}},
    };
    return tree;
}

// Searches items in all groups and returns the first caption match. Group captions are not
// searched, so a group node gives nullptr.
const TreeItem* FindTreeItem(const AnsiString& caption) {
    for (const TreeGroup& g : CommandTree())
        for (const TreeItem& i : g.Items)
            if (caption == i.Caption) return &i;
    return nullptr;
}

// The up and down buttons are made as bitmap buttons here, and FormCreateHandle gives them their
// arrow bitmaps.
TFormDef StepBuilderDef() {
    TFormDef f;
    f.ClassName = "TfrmStepBuilder";
    f.Caption = "Step Builder";
    // Laid out in pixels by Layout(); the table gives the order (tab order) and a first size.
    f.Width = 322;
    f.Height = 214;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME | DS_CENTER;
    f.ExStyle = 0;
    TControlDef up = Button("comUp", "", 0, 0, 20, 14);
    up.Style |= BS_BITMAP;
    TControlDef down = Button("comDown", "", 0, 0, 20, 14);
    down.Style |= BS_BITMAP;
    f.Controls = {
        Image("imgBand", 4, 4, 21, 20),
        Label("lblBand",
              "Choose a command in the tree and press Add (or double-click it) to add it to the task. The "
              "steps can then be moved up and down, cut, copied and pasted.",
              30, 4, 280, 20),
        Label("lblCommands", " A&vailable Commands:", 4, 28, 100, 8),
        TreeView("trvCommands", 4, 38, 110, 150, TVS_SHOWSELALWAYS),
        Button("comToRight", "A&dd -->", 118, 38, 50, 14),
        Button("comDeleteStep", "&Remove", 118, 56, 50, 14),
        Button("comEraseAll", "Remove All", 118, 74, 50, 14),
        Button("comTest", "&Test Task", 118, 92, 50, 14),
        up,
        down,
        Splitter("splSteps", 170, 28, 3, 160),
        Label("lblSteps", " &Current Steps:", 176, 28, 100, 8),
        ListView("lstSteps", 176, 38, 140, 150, LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | WS_BORDER),
        DefaultButton("comOK", "OK", 156, 194, 50, 14),
        CancelButton("comCancel", "Cancel", 210, 194, 50, 14),
        Button("comApply", "&Apply", 264, 194, 50, 14),
    };
    return f;
}

// The file named by an SMTP line, empty for any other line.
AnsiString MailFileOf(const AnsiString& line) { return IsMailStepLine(line) ? MailFileOfLine(line) : AnsiString(); }

}  // namespace

// Fetches each control from the definition by name and wires its events. Add, a double-click on
// the tree and Insert in the tree all lead to comToRightClick. Closing only hides the form, so one
// instance serves every EditSteps call.
TfrmStepBuilder::TfrmStepBuilder(TComponent* owner) : TForm(owner, StepBuilderDef()) {
    CloseAction = TCloseAction::Hide;
    imgBand = Control<TImage>("imgBand");
    lblBand = Control<TLabel>("lblBand");
    lblCommands = Control<TLabel>("lblCommands");
    lblSteps = Control<TLabel>("lblSteps");
    trvCommands = Control<TTreeView>("trvCommands");
    comToRight = Control<TButton>("comToRight");
    comDeleteStep = Control<TButton>("comDeleteStep");
    comEraseAll = Control<TButton>("comEraseAll");
    comTest = Control<TButton>("comTest");
    comUp = Control<TButton>("comUp");
    comDown = Control<TButton>("comDown");
    splSteps = Control<TSplitter>("splSteps");
    lstSteps = Control<TListView>("lstSteps");
    comOK = Control<TButton>("comOK");
    comCancel = Control<TButton>("comCancel");
    comApply = Control<TButton>("comApply");
    popSteps = AddPopupMenu("popSteps", {MenuEntry("mnuCut", "Cu&t", ShortCut('X', ssCtrl)),
                                         MenuEntry("mnuCopy", "&Copy", ShortCut('C', ssCtrl)), MenuSeparator(),
                                         MenuEntry("mnuPaste", "&Paste", ShortCut('V', ssCtrl)), MenuSeparator(),
                                         MenuEntry("mnuEditScript", "&Edit Script")});
    lstSteps->PopupMenu = popSteps;

    comToRight->OnClick = [this] { comToRightClick(); };
    trvCommands->OnDblClick = [this] { comToRightClick(); };
    trvCommands->OnKeyUp = [this](WORD key, TShiftState) {
        if (key == VK_INSERT) comToRightClick();
    };
    comDeleteStep->OnClick = [this] { comDeleteStepClick(); };
    comEraseAll->OnClick = [this] { comEraseAllClick(); };
    comUp->OnClick = [this] { comUpClick(); };
    comDown->OnClick = [this] { comDownClick(); };
    comTest->OnClick = [this] { comTestClick(); };
    comOK->OnClick = [this] { comOKClick(); };
    comApply->OnClick = [this] { comApplyClick(); };
    comCancel->OnClick = [this] { comCancelClick(); };
    lstSteps->OnDblClick = [this] { lstStepsDblClick(); };
    lstSteps->OnKeyDown = [this](WORD key, TShiftState shift) { lstStepsKeyDown(key, shift); };
    lstSteps->OnSelectItem = [this](int, bool) { lstStepsSelect(); };
    popSteps->OnPopup = [this] { popStepsPopup(); };
    MenuItem("mnuCut")->OnClick = [this] { mnuCutClick(); };
    MenuItem("mnuCopy")->OnClick = [this] { mnuCopyClick(); };
    MenuItem("mnuPaste")->OnClick = [this] { mnuPasteClick(); };
    MenuItem("mnuEditScript")->OnClick = [this] { mnuEditScriptClick(); };
    // Layout takes MinLeft as the lower bound of the split.
    splSteps->MinLeft = 160;
    // The dragged position is kept in FSplitter, and Layout clamps it again on every pass because
    // every pane width is derived from it.
    splSteps->OnMoved = [this](int left) {
        FSplitter = left;
        Layout();
    };
}

// The window handle goes first, so no control still shows the image lists, bitmaps and icon when
// they are freed.
TfrmStepBuilder::~TfrmStepBuilder() {
    DestroyHandle();
    if (FImages) ImageList_Destroy(FImages);
    if (FBigImages) ImageList_Destroy(FBigImages);
    if (FUpArrow) DeleteObject(FUpArrow);
    if (FDownArrow) DeleteObject(FDownArrow);
    if (FBandIcon) DestroyIcon(FBandIcon);
}

// Runs whenever a window handle is made. The image lists, arrows and band icon are made only once
// and kept across handles, while the tree and the list's settings are set up again on each handle.
void TfrmStepBuilder::FormCreateHandle() {
    if (!FImages) FImages = MakeCommandImages(16);
    if (!FBigImages) FBigImages = MakeCommandImages(32);
    if (!FUpArrow) FUpArrow = MakeArrowBitmap(true);
    if (!FDownArrow) FDownArrow = MakeArrowBitmap(false);
    // Taken from the 32-pixel list at index 80, the picture of the General group.
    if (!FBandIcon) FBandIcon = ImageList_GetIcon(FBigImages, 80, ILD_NORMAL);
    imgBand->SetIcon(FBandIcon);
    SendMessageA(comUp->Handle(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(FUpArrow));
    SendMessageA(comDown->Handle(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(FDownArrow));

    trvCommands->SetImages(FImages);
    trvCommands->Clear();
    // Groups placed so far, keyed by caption. A Parent not found among them leaves the subgroup at
    // the top level.
    std::vector<std::pair<std::string, HTREEITEM>> groups;
    for (const TreeGroup& g : CommandTree()) {
        HTREEITEM parent = nullptr;
        if (g.Parent)
            for (const auto& p : groups)
                if (p.first == g.Parent) parent = p.second;
        HTREEITEM node = trvCommands->AddNode(parent, g.Caption, g.Image);
        groups.emplace_back(g.Caption, node);
        for (const TreeItem& i : g.Items) trvCommands->AddNode(node, i.Caption, i.Image);
    }
    trvCommands->FullExpand();
    // Brings the General node into view after the tree has been expanded.
    if (HTREEITEM first = trvCommands->FindNode("General")) SendMessageA(trvCommands->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(first));

    lstSteps->SetCheckBoxes(true);
    lstSteps->SetSmallImages(FImages);
    lstSteps->AddColumn("Commands", 100);
    comApply->SetEnabled(false);
}

// ---- the tables

int TfrmStepBuilder::SelectCommand(const AnsiString& caption) {
    if (caption == "Unhide") return scUnhide;
    if (caption == "FTP List Directory") return 29;
    const TreeItem* item = FindTreeItem(caption);
    return item ? item->Code : -1;
}

// Returns the image of the first tree item carrying the code. Codes no item carries fall back to
// the cases below, and anything else gets 48, the same default GetStepImageIndex uses for an
// unknown keyword.
int TfrmStepBuilder::CommandImageIndex(int code) {
    for (const TreeGroup& g : CommandTree())
        for (const TreeItem& i : g.Items)
            if (i.Code == code) return i.Image;
    // The codes that no tree node carries.
    if (code == scOs) return 9;
    if (code == scUnhide) return 44;
    return 48;
}

// Matches the whole line against the fixed system lines first, then compares the line's keyword
// from StepKeyword exactly against the table.
int TfrmStepBuilder::GetStepImageIndex(const AnsiString& line) {
    // The fixed system lines show the pictures of their tree nodes.
    static const struct {
        const char* Line;
        int Image;
    } fixed[] = {{StepLineReboot, 79}, {StepLineShutdownWindows, 77}, {StepLineShutdownTaskvane, 78}, {StepLineLogout, 76}};
    for (const auto& f : fixed)
        if (line == f.Line) return f.Image;
    static const struct {
        const char* Keyword;
        int Image;
    } icons[] = {
        {"SEND", 58},       {"FOCUS", 18},      {"START", 56},       {"OS", 9},          {"SOUND", 60},
        {"PAUSE", 47},      {"WAIT", 49},       {"INTERNET", 21},    {"DDE", 61},        {"SCRIPT", 42},
        {"RECORD", 5},      {"OPEN", 57},       {"PRINT", 59},       {"MESSAGE", 33},    {"REMINDER", 14},
        {"POP", 55},        {"COPY", 22},       {"MOVE", 35},        {"RENAME", 37},     {"DELETE", 25},
        {"MAKEDIR", 23},    {"REMDIR", 81},     {"CHECKMAIL", 10},   {"FTPUPLOAD", 71},  {"FTPDOWNLOAD", 70},
        {"FTPLOGIN", 67},   {"FTPLOGOUT", 68},  {"FTPRENAME", 73},   {"FTPDELETE", 65},  {"FTPREMDIR", 72},
        {"FTPMAKEDIR", 69}, {"FTPLISTDIR", 29}, {"FTPUPLOADEX", 63}, {"FTPDNLOADEX", 66}, {"FTPCD", 64},
        {"CD", 46},         {"REM", 62},        {"BEGINLOOP", 50},   {"ENDLOOP", 50},    {"SMTP", 26},
        {"MAXIMIZE", 32},   {"MINIMIZE", 34},   {"RESTORE", 38},     {"CLOSEWIND", 19},  {"FINDTEXT", 27},
        {"HIDE", 30},       {"UNHIDE", 44},
    };
    const AnsiString keyword = StepKeyword(line);
    for (const auto& i : icons)
        if (keyword == i.Keyword) return i.Image;
    return 48;
}

// ---- rows

void TfrmStepBuilder::ReadRows() {
    HWND h = lstSteps->Handle();
    const int n = std::min(lstSteps->Count(), static_cast<int>(FList.Rows.size()));
    for (int i = 0; i < n; ++i) {
        StepRow& r = FList.Rows[static_cast<size_t>(i)];
        r.Checked = lstSteps->Checked(i);
        r.Selected = ListView_GetItemState(h, i, LVIS_SELECTED) != 0;
    }
}

// Makes the view match FList. Rows are deleted from or appended at the end to fix the count. Then
// each row's caption is set only when it differs, and its picture, check and selection are set.
// Drawing is off meanwhile. The first selected row gets the focus and is scrolled into view.
// Layout then widens the column for the new lines, and lstStepsSelect updates the test button's
// caption.
void TfrmStepBuilder::ShowRows() {
    HWND h = lstSteps->Handle();
    const int n = static_cast<int>(FList.Rows.size());
    SendMessageA(h, WM_SETREDRAW, FALSE, 0);
    while (lstSteps->Count() > n) lstSteps->DeleteItem(lstSteps->Count() - 1);
    while (lstSteps->Count() < n) lstSteps->AddItem("");
    int focus = -1;
    for (int i = 0; i < n; ++i) {
        const StepRow& r = FList.Rows[static_cast<size_t>(i)];
        if (lstSteps->Caption(i) != r.Line) lstSteps->SetCaption(i, r.Line);
        lstSteps->SetImageIndex(i, GetStepImageIndex(r.Line));
        lstSteps->SetChecked(i, r.Checked);
        ListView_SetItemState(h, i, r.Selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
        if (r.Selected && focus < 0) focus = i;
    }
    if (focus >= 0) {
        ListView_SetItemState(h, focus, LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_EnsureVisible(h, focus, FALSE);
    }
    SendMessageA(h, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(h, nullptr, TRUE);
    Layout();
    lstStepsSelect();
}

void TfrmStepBuilder::lstStepsSelect() {
    const int n = ListView_GetSelectedCount(lstSteps->Handle());
    comTest->SetText(n == 0 ? "&Test Task" : n == 1 ? "&Test Step" : "&Test Steps");
}

// ---- loading and closing

bool TfrmStepBuilder::EditSteps(TVTask* task) {
    if (!task) return false;
    // Forces the window handle, so FormCreateHandle has set up the tree and the list before rows
    // are shown.
    Handle();
    EditedTask = task;
    FHandedBack = false;
    FNewMailFiles.clear();
    // Files that earlier showings left pending and that no step names any more go now.
    SweepMailFiles(task->Steps);
    FList.Load(task->Steps, task->DisabledSteps);
    lstSteps->Clear();
    ShowRows();
    comApply->SetEnabled(false);
    comTest->SetText("&Test Task");
    ShowModal();
    // A parameter page still open hides together with the builder.
    if (frmParameters && frmParameters->Visible()) frmParameters->Hide();
    // Bodies written for steps that were not kept.
    FPendingMailFiles.insert(FPendingMailFiles.end(), FNewMailFiles.begin(), FNewMailFiles.end());
    FNewMailFiles.clear();
    FPendingMailFiles.insert(FPendingMailFiles.end(), FList.RemovedMailFiles.begin(), FList.RemovedMailFiles.end());
    FList.RemovedMailFiles.clear();
    // task->Steps now holds the committed lines, or the original ones if nothing was handed back,
    // so a body whose step survived stays.
    SweepMailFiles(task->Steps);
    EditedTask = nullptr;
    return FHandedBack;
}

// Checks the lines as they stand in FList with CheckLoops, shows one message box per refusal, and
// passes only when there is none. Every save path calls it after ReadRows and before Commit.
bool TfrmStepBuilder::LoopsPass() {
    std::vector<AnsiString> lines;
    for (const StepRow& r : FList.Rows) lines.push_back(r.Line);
    const std::vector<StepRefusal> refusals = CheckLoops(lines);
    for (const StepRefusal& r : refusals) MessageBoxes().Show(r.Message, r.Caption, mbOK | r.Icon);
    return refusals.empty();
}

// Writes FList into the edited task: the lines, their count and the indexes FList reports as
// disabled. Setting FHandedBack makes EditSteps report the change. Bodies of steps removed so far
// then become pending, and the sweep runs against the new lines, so nothing a saved step names is
// deleted here.
void TfrmStepBuilder::Commit() {
    if (!EditedTask) return;
    EditedTask->Steps.Assign(FList.Lines());
    EditedTask->StepCount = EditedTask->Steps.Count();
    EditedTask->DisabledSteps.Assign(FList.DisabledIndexes());
    FHandedBack = true;
    FPendingMailFiles.insert(FPendingMailFiles.end(), FList.RemovedMailFiles.begin(), FList.RemovedMailFiles.end());
    FList.RemovedMailFiles.clear();
    SweepMailFiles(EditedTask->Steps);
}

// Deletes pending mail body files that no step names any more. The steps counted are current,
// every task in the loaded admin list, and the list file as read from disk. FilesToDelete picks
// the files from those lines and the program folder. A pending file that is the program's own and
// not deleted stays for the next sweep, duplicates collapse into one, and any other file leaves
// the pending list.
void TfrmStepBuilder::SweepMailFiles(const TStringList& current) {
    if (FPendingMailFiles.empty()) return;
    std::vector<AnsiString> named(current.begin(), current.end());
    auto addTasks = [&named](const TVTaskList& list) {
        for (int i = 0; i < list.Count(); ++i)
            for (const AnsiString& line : list.GetTask(i)->Steps) named.push_back(line);
    };
    // Without the admin list, only current is counted.
    if (AdminTaskList) {
        addTasks(*AdminTaskList);
        // The file as it is now too: the launcher or another dialog may have saved since.
        try {
            TVTaskList onDisk(AdminTaskList->FileName);
            onDisk.LoadTasks(TVTaskList::LoadMode::Replace, FileReadPolicy(LockWait::Served));
            addTasks(onDisk);
        } catch (...) {
            // What the list holds decides then.
        }
    }
    StepBuilderList pending;
    pending.RemovedMailFiles = FPendingMailFiles;
    const AnsiString folder = GetProgramDir();
    const std::vector<AnsiString> gone = pending.FilesToDelete(named, folder);
    for (const AnsiString& file : gone) DeleteFileA(file.c_str());
    // Ours and still named: looked at again on a later save.
    std::vector<AnsiString> keep;
    for (const AnsiString& file : FPendingMailFiles)
        if (IsOwnMailFile(file, folder) && std::find(gone.begin(), gone.end(), file) == gone.end() &&
            std::find(keep.begin(), keep.end(), file) == keep.end())
            keep.push_back(file);
    FPendingMailFiles.swap(keep);
}

// Records the body file of a line just returned by the parameter page, so that it becomes pending
// when the showing ends. A line without a body file records nothing.
void TfrmStepBuilder::NoteNewMailFile(const AnsiString& line) {
    const AnsiString file = MailFileOf(line);
    if (!file.empty()) FNewMailFiles.push_back(file);
}

void TfrmStepBuilder::comOKClick() {
    // The button has ended the showing already; a failed loop check keeps the window open.
    SetModalResult(mrNone);
    // Rows are read back first, so the check and Commit see the latest check boxes.
    ReadRows();
    if (!LoopsPass()) return;
    Commit();
    SetModalResult(mrOk);
}

// Saves without closing. Disabling Apply afterwards also tells comCancelClick that nothing is
// unsaved.
void TfrmStepBuilder::comApplyClick() {
    ReadRows();
    if (!LoopsPass()) return;
    Commit();
    comApply->SetEnabled(false);
}

// With Apply disabled nothing is unsaved, and the window simply closes. Otherwise the user is
// asked: No closes without saving and Yes saves as OK does. Cancel, or a failed loop check, leaves
// the result at mrNone, so the window stays open.
void TfrmStepBuilder::comCancelClick() {
    SetModalResult(mrNone);
    if (!comApply->Enabled()) {
        SetModalResult(mrCancel);
        return;
    }
    const AnsiString name = EditedTask ? EditedTask->Name : AnsiString();
    const int answer = MessageBoxes().Show("Save changes made to " + name + " ?", "Save Changes?",
                                           mbYesNoCancel | mbIconQuestion);
    if (answer == idNo) {
        SetModalResult(mrCancel);
    } else if (answer == idYes) {
        ReadRows();
        if (!LoopsPass()) return;
        Commit();
        SetModalResult(mrOk);
    }
}

// Enforces the minimum tracking size. WM_CLOSE never reaches the default handling: during a modal
// showing the Cancel logic decides, and otherwise a close does nothing.
LRESULT TfrmStepBuilder::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
        mm->ptMinTrackSize.x = MinWidth;
        mm->ptMinTrackSize.y = MinHeight;
        return 0;
    }
    case WM_CLOSE:
        // The close box asks as Cancel does: unsaved changes are not dropped without a word.
        if (Modal()) comCancelClick();
        return 0;
    default: break;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

// F1 opens the help topic "Actions" when the key is released, and the key is consumed even when no
// application object exists.
bool TfrmStepBuilder::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYUP && msg.wParam == VK_F1) {
        if (Application) Application->HelpJump("Actions");
        return true;
    }
    return TForm::PreTranslateMessage(msg);
}

// ---- placement and layout

void TfrmStepBuilder::FormShow() {
    // The defaults suit a dialog font 6 pixels wide; a wider font widens them alike, so that
    // the tree's captions are not cut off on first use.
    RECT unit{0, 0, 4, 8};
    // Four horizontal dialog units make one average character of the dialog font. With a 9-pixel
    // font the scale is 1.5, so the default width 720 becomes 1080 and the splitter 480. A
    // narrower font keeps the scale at 1.
    MapDialogRect(Handle(), &unit);
    const double scale = std::max(1.0, unit.right / 6.0);
    // Wide enough for the tree's longest caption and for a step line with a path in it.
    int top = 100, left = 140, width = static_cast<int>(720 * scale), height = static_cast<int>(400 * scale);
    FSplitter = static_cast<int>(320 * scale);
    // A missing key, or a missing value, keeps the default.
    TRegistry reg;
    if (reg.KeyExists(PlacementKey) && reg.OpenKey(PlacementKey, false)) {
        auto read = [&reg](const char* name, int& value) {
            if (!reg.ValueExists(name)) return;
            try {
                value = reg.ReadInteger(name);
            } catch (const ERegistryException&) {
                // A value of another type keeps the default.
            }
        };
        read("SBTop", top);
        read("SBLeft", left);
        // The size is this window's own only once it has been closed, which writes the
        // splitter beside it. Before that the size is the one the preferences record writes on
        // its first save, chosen for no pane of this window: the defaults suit it better.
        if (reg.ValueExists("SBSplitter")) {
            read("SBWidth", width);
            read("SBHeight", height);
            read("SBSplitter", FSplitter);
        }
    }
    // Back on the screen, whatever the stored bounds say (a monitor may have gone).
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    width = std::max(width, MinWidth);
    height = std::max(height, MinHeight);
    // The right edge is clamped first, then the left. Example: left 3000 on a 1920-pixel work area
    // with a 720-pixel window lands at 1200. A window wider than the work area is pinned to its
    // left edge.
    left = std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - width));
    top = std::max(static_cast<int>(work.top), std::min(top, static_cast<int>(work.bottom) - height));
    SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    // The focus starts in the tree every time: the dialog manager would give it back to the
    // control that had it when the window last closed, often a button, where a plain letter
    // presses "&Test Task", "&Remove" or "A&dd".
    trvCommands->SetFocus();
}

// Saves only when the key already exists; when it does not, no placement is stored. Writing
// SBSplitter is what makes FormShow trust the stored size as this window's own.
void TfrmStepBuilder::FormHide() {
    TRegistry reg;
    if (!reg.KeyExists(PlacementKey) || !reg.OpenKey(PlacementKey, true)) return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(Handle(), &wp);
    // The normal bounds, also when the window is maximized.
    const RECT r = wp.rcNormalPosition;
    try {
        reg.WriteInteger("SBTop", r.top);
        reg.WriteInteger("SBLeft", r.left);
        reg.WriteInteger("SBWidth", r.right - r.left);
        reg.WriteInteger("SBHeight", r.bottom - r.top);
        reg.WriteInteger("SBSplitter", splSteps->Position());
    } catch (const ERegistryException&) {
        // The placement is a convenience: the window opens at the defaults next time.
    }
}

void TfrmStepBuilder::FormResize() { Layout(); }

// Places every control in pixels from the client size, and does nothing before the handle exists.
// The band height fixes the top of the panes and the bottom buttons fix their bottom. The split
// divides the tree and its buttons on the left from the step list on the right.
void TfrmStepBuilder::Layout() {
    if (!HandleAllocated()) return;
    RECT c;
    GetClientRect(Handle(), &c);
    const int w = c.right, h = c.bottom;
    const int m = 7, bw = 72, bh = 23, gap = 6, label = 16;
    // The band: as tall as its text needs at this width, at least as tall as its picture.
    const int textWidth = std::max(0, w - 2 * m - 42);
    RECT need{0, 0, textWidth, 0};
    HDC dc = GetDC(lblBand->Handle());
    // Measured in the window's font. DT_CALCRECT only measures and writes the needed height into
    // need.bottom.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
    const AnsiString band = lblBand->Text();
    DrawTextA(dc, band.c_str(), band.Length(), &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(lblBand->Handle(), dc);
    const int bandHeight = std::max(32, static_cast<int>(need.bottom));
    imgBand->SetBounds(m, 6, 32, 32);
    lblBand->SetBounds(m + 42, 6, textWidth, bandHeight);
    const int by = h - m - bh;
    comApply->SetBounds(w - m - bw, by, bw, bh);
    comCancel->SetBounds(w - m - 2 * bw - gap, by, bw, bh);
    comOK->SetBounds(w - m - 3 * bw - 2 * gap, by, bw, bh);
    const int top = 6 + bandHeight + 8, bottom = by - 8;
    // The left pane is as wide as the splitter says, within what the window leaves; the step
    // list keeps two fifths of the window, so that a narrower window narrows both panes.
    splSteps->MinRight = std::max(120, w * 2 / 5);
    // Example: w = 800 gives MinRight 320, so the split stays between 160 and 480. An FSplitter of
    // 600 is drawn at 480 while FSplitter itself keeps 600.
    const int split = std::max(splSteps->MinLeft, std::min(FSplitter, w - splSteps->MinRight));
    const int sw = 5;
    splSteps->SetBounds(split, top, sw, bottom - top);
    // The button column sits just left of the splitter, and the tree takes the room between the
    // margin and the buttons, at least 20 pixels wide.
    const int buttonsX = split - 4 - bw;
    lblCommands->SetBounds(m, top, buttonsX - m, label - 2);
    trvCommands->SetBounds(m, top + label, std::max(20, buttonsX - 6 - m), bottom - top - label);
    int y = top + label;
    for (TButton* b : {comToRight, comDeleteStep, comEraseAll, comTest}) {
        b->SetBounds(buttonsX, y, bw, bh);
        y += bh + 4;
    }
    y += 8;
    // Up and down share one button width, (72 - 4) / 2 = 34 pixels each, with a 4-pixel gap
    // between them.
    comUp->SetBounds(buttonsX, y, (bw - 4) / 2, bh);
    comDown->SetBounds(buttonsX + (bw - 4) / 2 + 4, y, (bw - 4) / 2, bh);
    const int rx = split + sw + 3;
    lblSteps->SetBounds(rx, top, std::max(0, w - m - rx), label - 2);
    lstSteps->SetBounds(rx, top + label, std::max(20, w - m - rx), bottom - top - label);
    // The column spans the list, or the longest line when that is wider (it scrolls then).
    RECT lc;
    GetClientRect(lstSteps->Handle(), &lc);
    int widest = 0;
    for (const StepRow& r : FList.Rows)
        widest = std::max(widest, static_cast<int>(ListView_GetStringWidth(lstSteps->Handle(), r.Line.c_str())));
    lstSteps->SetColumnWidth(0, std::max(static_cast<int>(lc.right) - 5, widest + 48));
    InvalidateRect(Handle(), nullptr, TRUE);
}

// ---- adding, removing, moving

void TfrmStepBuilder::comToRightClick() {
    if (frmParameters && frmParameters->Visible()) frmParameters->Hide();
    HTREEITEM node = trvCommands->Selected();
    if (!node) return;
    const AnsiString caption = trvCommands->NodeText(node);
    AnsiString line;
    const TreeItem* item = FindTreeItem(caption);
    if (item && item->Fixed) {
        line = item->Fixed;
    } else {
        const int code = SelectCommand(caption);
        if (code < 0 || !frmParameters) return;
        frmParameters->SetCommand(code);
        frmParameters->ShowModal();
        line = frmParameters->GetStepLine();
        if (line.empty()) return;
        NoteNewMailFile(line);
    }
    // Read back first, so the rows ShowRows redraws keep the user's latest checks and selection.
    ReadRows();
    FList.Add(line);
    ShowRows();
    comApply->SetEnabled(true);
}

// Removes the selected rows from FList. With keepMailFiles, any records RemoveSelected added to
// RemovedMailFiles are cut off again by resizing back to the earlier size, so those files are
// never swept.
void TfrmStepBuilder::RemoveSelected(bool keepMailFiles) {
    ReadRows();
    if (FList.SelectedCount() == 0) return;
    const size_t before = FList.RemovedMailFiles.size();
    FList.RemoveSelected();
    if (keepMailFiles) FList.RemovedMailFiles.resize(before);
    ShowRows();
}

void TfrmStepBuilder::comDeleteStepClick() { RemoveSelected(false); }

// Asks first, with No as the default button, then clears FList without reading the rows back.
void TfrmStepBuilder::comEraseAllClick() {
    if (lstSteps->Count() == 0) return;
    if (MessageBoxes().Show("Are you sure you want to destroy all the steps?", "Remove all steps?",
                            mbYesNo | mbIconQuestion | mbDefButton2) != idYes)
        return;
    FList.Clear();
    ShowRows();
}

// FList moves the selected rows. When it reports that nothing moved, the view and Apply stay as
// they are.
void TfrmStepBuilder::comUpClick() {
    ReadRows();
    if (!FList.MoveUp()) return;
    ShowRows();
    comApply->SetEnabled(true);
}

void TfrmStepBuilder::comDownClick() {
    ReadRows();
    if (!FList.MoveDown()) return;
    ShowRows();
    comApply->SetEnabled(true);
}

// ---- editing

void TfrmStepBuilder::lstStepsDblClick() {
    // Only the first selected row is edited, and the new line replaces it in place.
    ReadRows();
    const int index = FList.FirstSelected();
    if (index < 0 || !frmParameters) return;
    if (frmParameters->Visible()) frmParameters->Hide();
    const AnsiString old = FList.Rows[static_cast<size_t>(index)].Line;
    // Lines without a page (the fixed system lines, FTPLOGOUT, BEGINLOOP, text from elsewhere)
    // open nothing.
    if (!frmParameters->EditLine(old)) return;
    frmParameters->ShowModal();
    const AnsiString line = frmParameters->GetStepLine();
    if (line.empty()) return;
    NoteNewMailFile(line);
    // The body the old line named may have lost its last step.
    const AnsiString oldFile = MailFileOf(old);
    // Example: a line naming body "a.txt" edited to name "b.txt" marks "a.txt" removed and "b.txt"
    // new. The same file on both sides records nothing.
    if (!oldFile.empty() && oldFile != MailFileOf(line)) FList.RemovedMailFiles.push_back(oldFile);
    FList.Replace(index, line);
    ShowRows();
    comApply->SetEnabled(true);
}

void TfrmStepBuilder::lstStepsKeyDown(WORD key, TShiftState shift) {
    const bool ctrl = (shift & ssCtrl) != 0;
    // Ctrl+Delete does nothing here. The other keys match the popup menu's shortcuts.
    if (key == VK_DELETE && !ctrl) comDeleteStepClick();
    else if (ctrl && key == 'C') CopySteps();
    else if (ctrl && key == 'X') mnuCutClick();
    else if (ctrl && key == 'V') PasteSteps();
}

// Copies the selected lines as one text built by StepLinesToText. With nothing selected, the
// clipboard is left as it was.
void TfrmStepBuilder::CopySteps() {
    ReadRows();
    const std::vector<AnsiString> lines = FList.SelectedLines();
    if (lines.empty()) return;
    SetClipboardText(Handle(), StepLinesToText(lines));
}

// StepLinesFromText splits the clipboard text into lines, and text giving no line changes nothing.
// Rows are read back only after that, just before the insert.
void TfrmStepBuilder::PasteSteps() {
    AnsiString text;
    if (!GetClipboardText(Handle(), text)) return;
    const std::vector<AnsiString> lines = StepLinesFromText(text);
    if (lines.empty()) return;
    ReadRows();
    FList.Insert(lines);
    ShowRows();
    comApply->SetEnabled(true);
}

void TfrmStepBuilder::mnuCutClick() {
    CopySteps();
    // A cut step may be pasted again: its mail body stays.
    RemoveSelected(true);
}

void TfrmStepBuilder::mnuCopyClick() { CopySteps(); }

void TfrmStepBuilder::mnuPasteClick() { PasteSteps(); }

// Sets the items before the menu shows. Cut and copy need a selection, paste needs clipboard text,
// and Edit Script needs exactly one selected SCRIPT step.
void TfrmStepBuilder::popStepsPopup() {
    ReadRows();
    const int selected = FList.SelectedCount();
    MenuItem("mnuCut")->SetEnabled(selected > 0);
    MenuItem("mnuCopy")->SetEnabled(selected > 0);
    MenuItem("mnuPaste")->SetEnabled(ClipboardHasText());
    const bool script =
        selected == 1 && StepKeyword(FList.Rows[static_cast<size_t>(FList.FirstSelected())].Line) == "SCRIPT";
    MenuItem("mnuEditScript")->SetEnabled(script);
}

void TfrmStepBuilder::mnuEditScriptClick() {
    ReadRows();
    const int index = FList.FirstSelected();
    if (index < 0) return;
    const AnsiString& line = FList.Rows[static_cast<size_t>(index)].Line;
    if (StepKeyword(line) != "SCRIPT") return;
    // "SCRIPT: " and the quoted path.
    const AnsiString params = StepParameters(line, "SCRIPT");
    // SubString is 1-based: starting at the second character with the length less two drops the
    // first and last characters, so "\"C:\s.bas\"" gives C:\s.bas.
    const AnsiString path = params.SubString(2, params.Length() - 2);
    // The path is quoted again, so a path with spaces reaches the program started from the program
    // folder as one argument.
    Shell().Execute(AnsiString(), GetProgramDir() + "TASKIDE.EXE", "\"" + path + "\"", AnsiString(), SW_SHOWNORMAL);
}

// ---- testing

void TfrmStepBuilder::comTestClick() {
    ReadRows();
    // FList picks the lines to test from the rows just read, and an empty result sends nothing.
    const std::vector<AnsiString> lines = FList.LinesToTest();
    if (lines.empty()) return;
    // The launcher runs the lines as a task of their own; it is started when it does not run.
    SendLauncherMacro("PLAYSTEPS: " + StepLinesToText(lines), GetProgramDir() + "Taskvane.exe");
}
