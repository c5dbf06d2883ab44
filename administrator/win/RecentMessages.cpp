/*
 * Keeps a read-only memo of recent status texts, which the settings window feeds through
 * AddMessage, and lets the user clear, save or print them. Save and print both take a TLineSource:
 * a callable that hands each line to a sink and returns whether it could supply them. That lets
 * SaveStatusLinesAs and PrintStatusLines serve other line sources as well. Closing only hides the
 * form, and FormHide then unchecks the settings window's menu item so the item and the form stay
 * in step.
 */
#include "administrator/RecentMessages.h"

#include "administrator/ReportPrinter.h"
#include "administrator/SettingsForm.h"
#include "classlib/Controls.h"
#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/Menus.h"
#include "classlib/Services.h"

namespace {

// The memo is given a nominal 10 by 10 size; its client alignment makes it fill the form at any
// size.
TFormDef RecentMessagesDef() {
    TFormDef f;
    f.ClassName = "TfrmRecentMessages";
    f.Caption = "Recent Status Messages";
    f.Width = 214;
    f.Height = 100;
    f.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    f.ExStyle = WS_EX_TOOLWINDOW;
    f.Controls = {Memo("memMessages", 0, 0, 10, 10, ES_READONLY, TAlign::Client)};
    return f;
}

}  // namespace

TfrmRecentMessages::TfrmRecentMessages(TComponent* owner) : TForm(owner, RecentMessagesDef()) {
    // Closing hides rather than destroys, so the memo's lines survive until the settings window
    // shows the form again.
    CloseAction = TCloseAction::Hide;
    SetMainMenu({SubMenu("mnuFile", "&File",
                         {MenuEntry("itmClear", "Clea&r"), MenuSeparator(), MenuEntry("itmSaveAs", "&Save As..."),
                          MenuEntry("itmPrint", "&Print"), MenuSeparator(), MenuEntry("itmClose", "&Close")})});
    MenuItem("itmClear")->OnClick = [this] { itmClearClick(); };
    MenuItem("itmSaveAs")->OnClick = [this] { itmSaveAsClick(); };
    MenuItem("itmPrint")->OnClick = [this] { itmPrintClick(); };
    MenuItem("itmClose")->OnClick = [this] { itmCloseClick(); };
}

void TfrmRecentMessages::AddMessage(const AnsiString& text) {
    Control<TMemo>("memMessages")->AddLine(text, MaxMessages);
}

std::vector<AnsiString> TfrmRecentMessages::Messages() const { return Control<TMemo>("memMessages")->Lines(); }

void TfrmRecentMessages::itmClearClick() {
    // mbDefButton2 makes No the default, so pressing Enter does not wipe the lines.
    if (MessageBoxes().Show("Clear all recent status messages?", "Clear Messages?",
                            mbYesNo | mbIconQuestion | mbDefButton2) == idYes)
        Control<TMemo>("memMessages")->Clear();
}

// The source reads Messages() afresh on each call, so a save or print sees the lines as they stand
// then; it always returns true.
TLineSource TfrmRecentMessages::MessageSource() const {
    return [this](const std::function<void(const AnsiString&)>& sink) {
        for (const AnsiString& line : Messages()) sink(line);
        return true;
    };
}

void TfrmRecentMessages::itmSaveAsClick() { SaveStatusLinesAs(MessageSource()); }

void TfrmRecentMessages::itmPrintClick() { PrintStatusLines(MessageSource()); }

void TfrmRecentMessages::itmCloseClick() { Close(); }

AnsiString AskStatusLinesFile() {
    TFileDialogOptions o;
    o.Filter = "Log Files|*.log|All files|*.*";
    o.DefaultExt = "*.log";
    o.OverwritePrompt = true;
    o.HideReadOnly = true;
    // An empty name stands for a cancelled dialog, and SaveStatusLinesAs stops on it.
    return FileDialogs().Execute(true, o) ? o.FileName : AnsiString();
}

void SaveStatusLinesAs(const TLineSource& lines) {
    const AnsiString name = AskStatusLinesFile();
    if (name.IsEmpty()) return;
    std::string text;
    // Each line is ended with CR LF; a source that returns false stops the save before anything is
    // written.
    if (!lines([&text](const AnsiString& line) { text += line + "\r\n"; })) {
        MessageBoxes().Show("Could not open log file.", "File Error", mbOK | mbIconInformation);
        return;
    }
    AnsiString why;
    // On failure WriteAllDurable fills why, which the message box then shows after the fixed text.
    if (!fileio::WriteAllDurable(name, text, &why))
        MessageBoxes().Show("The file could not be saved: " + why, "File Error", mbOK | mbIconError);
}

void PrintStatusLines(const TLineSource& lines) {
    TStringList text;
    if (!lines([&text](const AnsiString& line) { text.Add(line); })) {
        MessageBoxes().Show("Could not open log file.", "File Error", mbOK | mbIconInformation);
        return;
    }
    PrintTellingUser(text, "Taskvane Status Messages (" + DateTimeToStr(Now()) + ")");
}

void TfrmRecentMessages::FormHide() {
    // Unchecks the settings window's Recent Messages item, so its next click shows this form again
    // instead of trying to hide it.
    if (frmSettings && frmSettings->Visible())
        if (TMenuItem* item = frmSettings->FindMenuItem("itmRecentMessages")) item->SetChecked(false);
}
