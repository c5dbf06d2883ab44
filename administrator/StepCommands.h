// The step parameter dialog: one page per command code, on which the user fills in one step.
// The step builder sets it up for a new step (SetCommand) or for an existing line (EditLine),
// shows it modally and takes the composed line (GetStepLine; empty after Cancel).
//
// The pages hold the fields of StepFields; the line is composed by ComposeStepLine and read
// back by ReadStepLine (taskmodel), so the dialog only moves fields between them and its
// controls. GUI thread only.
#pragma once

#include "classlib/Forms.h"
#include "internet/TinetNetDial.h"
#include "journal/JournalProxy.h"

#include <commctrl.h>
#include "taskmodel/StepEdit.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace steppages {
class ProgramFamily;
class WindowFamily;
class NetworkFamily;
class ScriptFamily;
class StepPageFamily;
}  // namespace steppages

class TfrmParameters : public TForm {
public:
    explicit TfrmParameters(TComponent* owner);
    ~TfrmParameters() override;

    // The code whose page is up; -1 at creation.
    int CommandCode = -1;
    // The line the last OK composed; emptied by every other close.
    AnsiString StepLine;
    // The SMTP step's mail-body file (its MailFile) in the program folder.
    MailBodyStore Mail;
    // The names of the dial-up phonebook's entries, for the INTERNET page; raises when the
    // phonebook cannot be read. Lists inetConns's phone book unless set otherwise.
    std::function<std::vector<AnsiString>()> ListDialEntries;
    // The dial-up component whose phone book the INTERNET page offers.
    std::unique_ptr<TinetNetDial> inetConns;

    // Sets the page of a code up for a new step.
    void SetCommand(int code);
    // Fills the page of an existing line for editing. False for lines that open no page (the
    // fixed OS lines, FTPLOGOUT, BEGINLOOP, unknown keywords); the dialog is then unchanged.
    bool EditLine(const AnsiString& line);
    AnsiString GetStepLine() const { return StepLine; }

    // The page's checks; shows the first refusal and puts the focus on its box.
    bool ValidateStep(int code);
    // The line of the page's fields into line; for SMTP with the body saved to the mail-body
    // file. False when a field cannot go into a line (the reason has been shown and the focus
    // is in its box); true with an empty line when the mail file could not be written.
    bool ComposeLine(int code, AnsiString& line);

    // The fields as the page of code shows them, and back.
    StepFields PageFields(int code) const;
    void SetPageFields(int code, const StepFields& f);

    // The name of the page of a code ("pnlExecute"), empty for codes without one.
    static const char* PageOf(int code);
    // The help topic of a code, empty for codes without one.
    static const char* HelpTopic(int code);

    void comOKClick();
    void comCancelClick();
    // The RECORD page: record into the file named on the page until Control-Alt-F12, stop,
    // and play the file back.
    void comStartClick();
    void comStopClick();
    void comPlaybackClick();

    // The recorder of the RECORD page.
    std::unique_ptr<TJournalProxy> jrnlRecorder;

protected:
    void FormShow() override;
    void FormCreateHandle() override;
    bool PreTranslateMessage(MSG& msg) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // The pages' own set-up and handlers, one file per family of pages (win/StepPages.h).
    friend class steppages::ProgramFamily;
    friend class steppages::WindowFamily;
    friend class steppages::NetworkFamily;
    friend class steppages::ScriptFamily;
    friend class steppages::StepPageFamily;

    void ShowPage(const char* page);
    // Puts the focus on a control of the page that is up (a radio group: its chosen button);
    // one that cannot take it hands it to the page's first control that can.
    void FocusOnPage(const char* name);
    void HideAllPages();
    void SetControlShown(const char* name, bool on);
    void FillWindowTitles(const char* combo, bool visibleOnly);
    void FillDialEntries();
    void SetTitle(const char* label, const AnsiString& text);
    bool Browse(const char* target, const char* title, const char* filter, const char* ext, bool pathMustExist,
                bool fileMustExist);
    void StartScriptEditor(const AnsiString& params);
    void CheckQuotes(const char* box, const char* message);
    // The help file's topic; describedElsewhere: where the user can read it without the file.
    void OpenHelp(const char* topic, const char* describedElsewhere = "");
    void tdf1Click();
    void ShowCommandIcon(int code);
    void SetRecordButtons(bool start, bool stop, bool playback);
    // Ends a recording: the file is written, the buttons set back and the administrator
    // restored.
    void EndRecording();

    AnsiString FShownPage;  // the page shown last; empty for none
    // The choices of an edited line that its radio groups have no item for, by group.
    std::map<std::string, int> FHeldChoices;
    // The item each radio group shows at program start.
    std::map<std::string, int> FStartChoices;
    HFONT FTitleFont = nullptr;
    HIMAGELIST FCommandImages = nullptr;
    HICON FCommandIcon = nullptr;
    AnsiString FLastBrowseFilter;
    AnsiString FLastBrowseExt;
    AnsiString FBrowseFolder;  // where the Browse buttons' chooser opens; empty: the system's choice
};

extern TfrmParameters* frmParameters;
