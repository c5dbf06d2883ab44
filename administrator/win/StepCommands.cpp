// The step parameter dialog: which page is up, set-up and editing by code, OK and Cancel, the
// file chooser and help. What each page holds and does is in the file of its family
// (StepPages.h names them).
#include "administrator/StepCommands.h"

#include "administrator/Pictures.h"
#include "administrator/StepBuilder.h"
#include "administrator/win/StepPages.h"
#include "classlib/Application.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"

#include <algorithm>
#include <cstring>

using namespace steppages;

TfrmParameters* frmParameters = nullptr;

namespace {

// Controls that belong to a page but are never shown (DDE's request/execute pair).
const char* const kAlwaysHidden[] = {"rdoRequest", "rdoExecute"};

// The box of a StepFields member on the page of a code, for the focus after a refusal.
const char* BoxOf(int code, const AnsiString& field) {
    const StepPageFamily* family = FamilyOf(code);
    return family ? family->BoxOf(code, field) : nullptr;
}

}  // namespace

TfrmParameters::TfrmParameters(TComponent* owner) : TForm(owner, ParametersDef()), Mail(GetProgramDir()) {
    CloseAction = TCloseAction::Hide;
    Control<TButton>("comOK")->OnClick = [this] { comOKClick(); };
    Control<TButton>("comCancel")->OnClick = [this] { comCancelClick(); };
    for (const StepPageFamily* family : StepPageFamilies()) family->Wire(*this);
}

TfrmParameters::~TfrmParameters() {
    DestroyHandle();
    if (FTitleFont) DeleteObject(FTitleFont);
    if (FCommandIcon) DestroyIcon(FCommandIcon);
    if (FCommandImages) ImageList_Destroy(FCommandImages);
}

void TfrmParameters::ShowCommandIcon(int code) {
    if (!FCommandImages) FCommandImages = MakeCommandImages(32);
    HICON icon = ImageList_GetIcon(FCommandImages, TfrmStepBuilder::CommandImageIndex(code), ILD_NORMAL);
    Control<TImage>("imgCommand")->SetIcon(icon);
    if (FCommandIcon) DestroyIcon(FCommandIcon);
    FCommandIcon = icon;
}

const char* TfrmParameters::PageOf(int code) {
    const CodeInfo* info = InfoOf(code);
    return info ? info->Page : "";
}

const char* TfrmParameters::HelpTopic(int code) {
    const CodeInfo* info = InfoOf(code);
    return info && info->Topic ? info->Topic : "";
}

void TfrmParameters::FormCreateHandle() {
    // Page titles in bold.
    LOGFONTA lf{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
    if (font && GetObjectA(font, sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        FTitleFont = CreateFontIndirectA(&lf);
    }
    for (const auto& page : PageControls()) {
        const std::string& title = page.second.front();
        if (FTitleFont) SendMessageA(FindControl(title.c_str())->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FTitleFont), FALSE);
    }
    HideAllPages();
    for (const StepPageFamily* family : StepPageFamilies()) family->Defaults(*this);
    for (const auto& page : PageControls())
        for (const std::string& c : page.second)
            if (auto* group = dynamic_cast<TRadioGroup*>(FindControl(c.c_str()))) FStartChoices[c] = group->ItemIndex();
}

void TfrmParameters::HideAllPages() {
    for (const auto& page : PageControls())
        for (const std::string& c : page.second) SetControlShown(c.c_str(), false);
    FShownPage.clear();
}

void TfrmParameters::ShowPage(const char* page) {
    Handle();
    if (!FShownPage.empty()) HideAllPages();
    auto it = PageControls().find(page);
    if (it == PageControls().end()) return;
    for (const std::string& c : it->second) {
        const bool never = std::any_of(std::begin(kAlwaysHidden), std::end(kAlwaysHidden),
                                       [&c](const char* h) { return c == h; });
        SetControlShown(c.c_str(), !never);
    }
    FShownPage = it->first;
}

void TfrmParameters::FocusOnPage(const char* name) {
    // Page show runs before the dialog's window is visible, so a control counts as shown by
    // its own style. The focus must leave the page used before: a box of it keeps the focus
    // while hidden and would take the keys typed for this page.
    auto takesFocus = [](HWND h) {
        return h && (GetWindowLongA(h, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
    };
    HWND target = nullptr;
    if (TControl* c = FindControl(name)) {
        auto* group = dynamic_cast<TRadioGroup*>(c);
        target = group ? group->ButtonHandle(std::max(0, group->ItemIndex())) : c->Handle();
    }
    if (!takesFocus(target)) target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (target) SendMessageA(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

void TfrmParameters::SetControlShown(const char* name, bool on) {
    TControl* c = FindControl(name);
    c->SetVisible(on);
    // A radio group's buttons are windows of their own, beside the group box.
    if (auto* group = dynamic_cast<TRadioGroup*>(c))
        for (int i = 0; i < group->Count(); ++i) ShowWindow(group->ButtonHandle(i), on ? SW_SHOWNA : SW_HIDE);
}

void TfrmParameters::SetTitle(const char* label, const AnsiString& text) { FindControl(label)->SetText(text); }

void TfrmParameters::SetCommand(int code) {
    CommandCode = code;
    Handle();
    // A new step holds no line's choice: a group an edited line left with no item chosen
    // shows its first item again.
    for (const auto& held : FHeldChoices) Control<TRadioGroup>(held.first)->SetItemIndex(FStartChoices[held.first]);
    FHeldChoices.clear();
    const CodeInfo* info = InfoOf(code);
    if (!info) {
        HideAllPages();
        return;
    }
    SetCaption(info->Caption);
    FamilyOf(code)->NewStep(*this, *info);
    ShowPage(info->Page);
    ShowCommandIcon(code);
}

bool TfrmParameters::EditLine(const AnsiString& line) {
    StepEditFields e;
    const StepFields current = PageFields(CommandCode);
    if (!ReadStepLine(line, current, e)) return false;
    const CodeInfo* info = InfoOf(e.Code);
    const StepPageFamily* family = FamilyOf(e.Code);
    CommandCode = e.Code;
    Handle();
    family->EditCaption(*this, *info);
    SetPageFields(e.Code, e.Fields);
    family->Edited(*this, e);
    ShowPage(info->Page);
    ShowCommandIcon(e.Code);
    return true;
}

StepFields TfrmParameters::PageFields(int code) const {
    StepFields f = InitialStepFields(code);
    if (!HandleAllocated()) return f;
    if (const StepPageFamily* family = FamilyOf(code)) family->Read(*this, code, f);
    return f;
}

void TfrmParameters::SetPageFields(int code, const StepFields& f) {
    Handle();
    if (const StepPageFamily* family = FamilyOf(code)) family->Write(*this, code, f);
}

void TfrmParameters::FormShow() {
    if (const StepPageFamily* family = FamilyOf(CommandCode)) family->Show(*this, CommandCode);
    // The dialog's own keys: closing it any way but OK leaves no line.
    StepLine.clear();
}

bool TfrmParameters::ValidateStep(int code) {
    const StepFields f = PageFields(code);
    TStringList body;
    if (code == scSmtp) body.SetText(Control<TMemo>("memBody")->Text());
    StepRefusal why;
    if (ValidateStepFields(code, f, body, why)) return true;
    if (!why.Silent) MessageBoxes().Show(why.Message, why.Caption, mbOK | why.Icon);
    if (const char* box = BoxOf(code, why.Field))
        if (TControl* c = FindControl(box); c && c->Visible()) c->SetFocus();
    return false;
}

bool TfrmParameters::ComposeLine(int code, AnsiString& line) {
    line.clear();
    try {
        line = ::ComposeStepLine(code, PageFields(code));
        if (code != scSmtp) return true;
        TStringList body;
        body.SetText(Control<TMemo>("memBody")->Text());
        line = Mail.SaveMailBody(line, body);
        return true;
    } catch (const EStepLineError& e) {
        line.clear();
        MessageBoxes().Show(e.Message, "Can't Insert Step", mbOK | mbIconInformation);
        if (const char* box = BoxOf(code, e.Field))
            if (TControl* c = FindControl(box); c && c->Visible()) c->SetFocus();
        return false;
    }
}

void TfrmParameters::comOKClick() {
    // The OK button has ended the showing already; a refusal keeps the dialog open.
    SetModalResult(mrNone);
    if (!ValidateStep(CommandCode)) return;
    // A field the composer refused keeps the dialog open with what was entered, as the checks
    // do. A mail file that could not be written closes it with no line, as its message said.
    AnsiString line;
    if (!ComposeLine(CommandCode, line)) return;
    StepLine = line;
    SetModalResult(mrOk);
}

void TfrmParameters::comCancelClick() { StepLine.clear(); }
LRESULT TfrmParameters::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS)
        for (const StepPageFamily* family : StepPageFamilies())
            family->BoxLeft(*this, reinterpret_cast<HWND>(lParam));
    return TForm::WndProc(msg, wParam, lParam);
}

bool TfrmParameters::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
        tdf1Click();
        return true;
    }
    return TForm::PreTranslateMessage(msg);
}

void TfrmParameters::tdf1Click() {
    const char* topic = HelpTopic(CommandCode);
    if (*topic) OpenHelp(topic);
}

void TfrmParameters::OpenHelp(const char* topic, const char* describedElsewhere) {
    if (Application) Application->HelpJump(topic, describedElsewhere);
}

bool TfrmParameters::Browse(const char* target, const char* title, const char* filter, const char* ext,
                            bool pathMustExist, bool fileMustExist) {
    TFileDialogOptions o;
    o.Title = title;
    o.Filter = filter;
    o.DefaultExt = ext;
    o.PathMustExist = pathMustExist;
    o.FileMustExist = fileMustExist;
    o.HideReadOnly = true;
    o.ShowHelp = true;
    // One chooser serves every Browse button and keeps its folder: where the last choice was
    // made, or where a button last set it. A recording starts in the program folder; a script
    // there only when the chooser has no folder yet.
    if (std::strcmp(target, "edtRFilename") == 0) {
        o.FileName = "TVRecording.dat";
        FBrowseFolder = GetProgramDir();
        o.OverwritePrompt = true;
    }
    if (std::strcmp(target, "edtBASIC") == 0 && FBrowseFolder.empty()) FBrowseFolder = GetProgramDir();
    o.InitialDir = FBrowseFolder;
    if (!FileDialogs().Execute(false, o)) return false;
    FindControl(target)->SetText(o.FileName);
    const AnsiString folder = fileio::ExtractFilePath(o.FileName);
    if (!folder.empty()) FBrowseFolder = folder;
    return true;
}

void TfrmParameters::StartScriptEditor(const AnsiString& params) {
    Shell().Execute(AnsiString(), GetProgramDir() + "TASKIDE.EXE", params, AnsiString(), SW_SHOWNORMAL);
}
