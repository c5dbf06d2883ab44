// The step parameter dialog's table: the pages and their controls, and per command code its
// page, caption and help topic.
#include "administrator/win/StepPages.h"

namespace steppages {

// PageControls is a function-local static, so it is built on first use and shared by every caller.
// ParametersDef clears it before it fills the table again, so a rebuild does not append a second
// copy of each page's names.
std::map<std::string, std::vector<std::string>>& PageControls() {
    static std::map<std::string, std::vector<std::string>> pages;
    return pages;
}

// Owns a copy of every control name that goes through Add, for as long as the program runs. Each
// copy is a separate heap string held by unique_ptr, so its c_str() pointer stays put when the
// vector grows and moves its elements.
std::vector<std::unique_ptr<std::string>> PageTable::kept_;

// Makes `name` the current page: every Add until the next Page lists its control under it. The
// optional description label is named "lblText_" plus the page, e.g. "lblText_pnlDDE". That name
// lives in a temporary string, and Add's Keep copies it before the temporary ends.
void PageTable::Page(const char* name, const char* titleName, const char* title, const char* text) {
    page_ = name;
    // operator[] inserts an empty list, so a page with no controls of its own still appears as a
    // key.
    PageControls()[page_];
    Add(Label(titleName, title, 8, 5, kTextW, 10, SS_NOPREFIX));
    if (text) Add(Label((std::string("lblText_") + name).c_str(), text, 8, 17, kTextW, 18));
}

void PageTable::Add(TControlDef c) {
    // Names made here must outlive the table: keep them.
    c.Name = Keep(c.Name);
    // The form's table gets controls in the order they are added, which is also the order of each
    // page's list.
    f_.Controls.push_back(c);
    PageControls()[page_].push_back(c.Name);
}

// The caption starts at x 8, two units below the box's top, and is box.X - 12 wide. For a box at
// kBoxX 104, y 36, the caption goes at (8, 38) and is 92 wide, so it ends at 100, four units
// before the box.
void PageTable::Row(const char* label, const char* caption, TControlDef box) {
    // The caption ends a little before its box, wherever the box starts.
    Add(Label(label, caption, 8, box.Y + 2, static_cast<short>(box.X - 12), 9));
    Add(box);
}

const char* PageTable::Keep(const char* s) {
    // A null name is passed through as is and not kept.
    if (!s) return s;
    kept_.push_back(std::make_unique<std::string>(s));
    return kept_.back()->c_str();
}

namespace {

// Several codes share one page and differ only in caption and help topic: START, OPEN and PRINT
// all use pnlExecute, and the file commands use pnlFileIO. A page name must match one that a
// family's AddPages declares and its Owns accepts; otherwise FamilyOf finds no family for the
// code.
const CodeInfo kCodes[] = {
    {scStart, "pnlExecute", "Start an application", "Starting_an_Application"},
    {scDde, "pnlDDE", "DDE Command", "DDE_Commands"},
    {scScript, "pnlBASIC", "Run an Taskvane Basic Script", "Run_a_Basic_Script_Action"},
    {scSound, "pnlSound", "Play a sound", "Playing_a_Sound"},
    {scPause, "pnlWait", "Wait", "Pause_Action"},
    {scFocus, "pnlFocus", "Focus a Window", "Focusing_a_Window"},
    {scOs, "pnlSystem", "OS Commands", nullptr},
    {scSend, "pnlKeystrokes", "Send keystrokes", "Sending_Keystrokes"},
    {scWait, "pnlCondition", "Wait for a window", "Wait_for_a_Window"},
    {scInternet, "pnlInternet", "Internet Commands", "Dial_Up_Action"},
    {scRecord, "pnlRecord", "Record events", nullptr},
    {scOpen, "pnlExecute", "Open a document", "Open_a_Document_Action"},
    {scPrint, "pnlExecute", "Print a document", "Print_a_Document_Action"},
    {scMessage, "pnlMessage", "Display a message", "Message"},
    {scReminder, "pnlReminder", "Display a reminder", "Reminder_Action"},
    {scPop, "pnlcheckMail", "Check for mail", "Check_for_Mail_Action"},
    {scCopy, "pnlFileIO", "Copy a file", "Copy_File_Action"},
    {scRename, "pnlFileIO", "Rename a file", "Rename_File_Action"},
    {scMove, "pnlFileIO", "Move a file", "Move_File_Action"},
    {scFtpUpload, "pnlFTPUpload", "FTP Upload", nullptr},
    {scFtpDownload, "pnlFTPUpload", "FTP Download", nullptr},
    {scDelete, "pnlFileIO", "Delete a file", "Delete_File_Action"},
    {scMakeDir, "pnlFileIO", "Create a directory", "Create_a_Directory_Action"},
    {scRemDir, "pnlFileIO", "Remove a directory", "Remove_a_Directory_Action"},
    {scFtpRename, "pnlFTPFileIO", "FTP Rename File", nullptr},
    {scFtpDelete, "pnlFTPFileIO", "FTP Delete File", nullptr},
    {scFtpMakeDir, "pnlFTPFileIO", "FTP Create Directory", nullptr},
    {scFtpRemDir, "pnlFTPFileIO", "FTP Remove Directory", nullptr},
    {scFtpLogin, "pnlFTPLogin", "FTP Login", nullptr},
    {scFtpUploadEx, "pnlFTPFileIO", "FTP Upload File(s)", nullptr},
    {scFtpDnloadEx, "pnlFTPFileIO", "FTP Download File(s)", nullptr},
    {scFtpCd, "pnlChangeDir", "Change FTP Directory", nullptr},
    {scCd, "pnlChangeDir", "Change Current Directory", "Change_Directory_Action"},
    {scRem, "pnlComment", "Comment Your Task", "Comment_Action"},
    {scEndLoop, "pnlLoop", "Loop", "Loop_Flow_Control_Action"},
    {scSmtp, "pnlSMTP", "Send An SMTP Message", "Send_SMTP_Mail"},
    {scMaximize, "pnlFocus", "Maximize a Window", "Maximize"},
    {scMinimize, "pnlFocus", "Minimize a Window", "Minimize"},
    {scRestore, "pnlFocus", "Restore a Window", "Restore"},
    {scFindText, "pnlFindText", "Focus Window Containing", "Find_Text"},
    {scCloseWind, "pnlFocus", "Close a Window", "Close"},
    {scHide, "pnlFocus", "Hide a Window", "Hide"},
    {scUnhide, "pnlFocus", "Unhide a Window", "Unhide"},
};

}  // namespace

// Linear search that returns the first entry with the code. The pointer points into the static
// table, so it stays valid. An unknown code gives nullptr.
const CodeInfo* InfoOf(int code) {
    for (const CodeInfo& c : kCodes)
        if (c.Code == code) return &c;
    return nullptr;
}

// ParametersDef adds the pages in this order, and FamilyOf asks the families in this order.
const std::vector<const StepPageFamily*>& StepPageFamilies() {
    static const std::vector<const StepPageFamily*> families = {&ProgramPages(), &WindowPages(), &NetworkPages(),
                                                                &ScriptPages()};
    return families;
}

// Goes from code to page name to the first family whose Owns accepts that page. It returns nullptr
// when the code is not in kCodes or when no family owns its page.
const StepPageFamily* FamilyOf(int code) {
    const CodeInfo* info = InfoOf(code);
    if (!info) return nullptr;
    for (const StepPageFamily* family : StepPageFamilies())
        if (family->Owns(info->Page)) return family;
    return nullptr;
}

// An exact match wins, even an empty item. Otherwise an empty text clears the selection instead of
// adding a blank item, and any other text is appended and selected through the index that Add
// returns.
void SelectItem(TComboBox* box, const AnsiString& text) {
    for (int i = 0; i < box->Count(); ++i)
        if (box->Item(i) == text) {
            box->SetItemIndex(i);
            return;
        }
    if (text.empty()) {
        box->SetItemIndex(-1);
        return;
    }
    box->SetItemIndex(box->Add(text));
}

AnsiString SelectedText(const TComboBox* box) {
    const int i = box->ItemIndex();
    // A negative index, meaning nothing is chosen, reads as an empty text instead of indexing the
    // list.
    return i < 0 ? AnsiString() : box->Item(i);
}

// By default the dialog's caption is the table's caption. Edited and BoxLeft do nothing unless a
// family overrides them.
void StepPageFamily::EditCaption(TfrmParameters& d, const CodeInfo& info) const { d.SetCaption(info.Caption); }

void StepPageFamily::Edited(TfrmParameters&, const StepEditFields&) const {}

void StepPageFamily::BoxLeft(TfrmParameters&, HWND) const {}

// FindControl's result is used directly, so `name` must name a control on the form.
AnsiString StepPageFamily::Text(const TfrmParameters& d, const char* name) { return d.FindControl(name)->Text(); }

void StepPageFamily::Text(TfrmParameters& d, const char* name, const AnsiString& value) {
    d.FindControl(name)->SetText(value);
}

bool StepPageFamily::Checked(const TfrmParameters& d, const char* name) {
    return d.Control<TCheckBox>(name)->Checked();
}

void StepPageFamily::Check(TfrmParameters& d, const char* name, bool on) { d.Control<TCheckBox>(name)->SetChecked(on); }

// Returns the chosen item, or if none is chosen, the choice held from a hand-typed line, or else
// the group's own negative index. For example, Write with 7 on a four-item group shows no item
// chosen, holds 7, and a later read returns 7.
int StepPageFamily::Index(const TfrmParameters& d, const char* name) {
    const int chosen = d.Control<TRadioGroup>(name)->ItemIndex();
    if (chosen >= 0) return chosen;
    const auto held = d.FHeldChoices.find(name);
    return held == d.FHeldChoices.end() ? chosen : held->second;
}

void StepPageFamily::Index(TfrmParameters& d, const char* name, int i) {
    auto* group = d.Control<TRadioGroup>(name);
    group->SetItemIndex(i);
    // A line typed by hand may hold a choice the group has no item for: no item shows chosen,
    // and the line keeps its choice unless the user picks an item.
    if (i >= 0 && i < group->Count())
        d.FHeldChoices.erase(name);
    else
        d.FHeldChoices[name] = i;
}

void StepPageFamily::Focus(TfrmParameters& d, const char* name) { d.FocusOnPage(name); }

TFormDef ParametersDef() {
    TFormDef f;
    f.ClassName = "TfrmParameters";
    f.Caption = "Step Parameters";
    f.Width = 284;
    f.Height = 166;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    // Clearing the map first means a second call to ParametersDef starts from empty pages instead
    // of adding every name again.
    PageControls().clear();
    PageTable t(f);
    for (const StepPageFamily* family : StepPageFamilies()) family->AddPages(t);
    // The command's icon, on every page.
    f.Controls.push_back(Image("imgCommand", 250, 3, 26, 22));
    // Like the icon, OK and Cancel go straight into f.Controls rather than through PageTable::Add,
    // so they belong to no page's list in PageControls.
    f.Controls.push_back(DefaultButton("comOK", "OK", 172, 148, 50, 14));
    f.Controls.push_back(CancelButton("comCancel", "Cancel", 228, 148, 50, 14));
    return f;
}

}  // namespace steppages
