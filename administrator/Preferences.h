// TfrmPrefs: the dialog "General Preferences", in which the user sets what both programs read
// from the preferences: the task file, the scan period, the event log and three warnings. It
// edits the main window's preference record; OK saves what it edits and raises the change
// flag "PrefsChanged", on which the running launcher loads its preferences again.
#pragma once

#include "classlib/ComCtrls.h"
#include "classlib/Forms.h"
#include "taskmodel/Preferences.h"

class TfrmPrefs : public TForm {
public:
    explicit TfrmPrefs(TComponent* owner);
    ~TfrmPrefs() override;

    // The record edited: the main window's (not owned).
    TVPreferences* Preferences = nullptr;

    TPageControl* pgcPrefs;
    TCheckBox *chkWarnNoTaskvane, *chkWarnOnShutdown, *chkWarnOnDelete, *chkLogEvents;
    TEdit *edtTaskfile, *edtLogFilename, *edtScanTime;
    TButton *comBrowse, *comLEBrowse, *comOK, *comCancel;
    TRadioGroup* rdgSeverity;
    TTrackBar* tbrScanTime;

    // Fills the controls from the main window's record.
    void LoadPrefs();
    // With logging on and no log file named, says so and names the default one.
    void CheckLogFile();
    // Why a task file typed into the box cannot be used, or empty when it can.
    static AnsiString TaskFileProblem(const AnsiString& path);

    void comOKClick();
    void comCancelClick();
    void chkLogEventsClick();
    void tbrScanTimeChange();
    void edtScanTimeChange();
    void comBrowseClick();
    void comLEBrowseClick();

    // "LogThreshold" of each item of the logging level group, and the reverse (-1: none).
    static const int SeverityThresholds[6];
    static int SeverityItem(int threshold);

protected:
    // Each time the dialog becomes the active form (not when a message box or another
    // program's window hands the activation back): the record's values replace the controls'.
    void FormActivate() override;

private:
    bool FLoading = false;
};

extern TfrmPrefs* frmPrefs;
