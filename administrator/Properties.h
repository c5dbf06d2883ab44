// TfrmProperties: the dialog in which the user edits every property of one existing task -
// name, enabled, steps (through the step builder), triggers, schedule, late policy and details
// - made once at start-up and reused. OK, Previous and Next write the dialog into the task
// file under the task-file lock; Previous and Next then move to the neighbouring row of the
// main list.
//
// What is written back is only what the user changed since the task was loaded: the launcher
// keeps saving the same task meanwhile (a new NextRun after each run, running marks), and a
// field the user did not touch keeps the file's value.
#pragma once

#include "administrator/AdminRules.h"
#include "classlib/ComCtrls.h"
#include "classlib/Controls.h"
#include "classlib/Forms.h"
#include "classlib/StringList.h"
#include "taskmodel/Task.h"

#include <functional>
#include <memory>

// The frequency unit choice: the radio group's items in order, and the FrequencyUnit code of
// each (the order of the items is not the order of the codes).
extern const int DivisionUnitCodes[11];
// The item of a code, -1 for a code outside the choice.
int DivisionItemOfUnit(int code);

class TfrmProperties : public TForm {
public:
    explicit TfrmProperties(TComponent* owner = nullptr);

    // The task shown, an element of AdminTaskList (not owned); replaced by the reloaded
    // element during a save.
    TVTaskPtr EditedTask;
    // The event marks have been set from EditedTask since it was loaded.
    bool EventsLoaded = false;

    // Loads the task into the dialog and, when the dialog is not shown yet, shows it modally
    // (returns when it closes).
    void ShowProperties(const TVTaskPtr& task);
    // The checks that must pass before anything is saved; each refusal tells the user.
    bool ValidateProperties();
    // Writes the user's changes into the task and the task file. False when nothing could be
    // saved (the user has been told); the dialog then stays open.
    bool SaveProperties();
    // Moves the main list's selection one row down (forward) or up, past rows without a
    // task, and loads that row's task.
    void ShowAdjacentProperties(bool forward);

    // The step builder: given a copy of the task (its steps and disabled-step indexes as the
    // dialog holds them), edits the copy and returns true on its OK. The dialog keeps the
    // result and writes it into the task file on its own OK only.
    std::function<bool(TVTask& copy)> OnEditSteps;

    // Event handlers.
    void OKBtnClick();
    void CancelBtnClick();
    void comNextClick();
    void comPrevClick();
    void comEditTaskClick();
    void comPrintPropertiesClick();
    void comClearClick();
    void tbsSettingsShow();
    void tbsTriggersShow();
    void tbsDetailsShow();
    void chkScheduledClick();
    void chkHotkey1Click();
    void chkWindowAppearsClick();
    void chkWinEventsClick();
    void cboWindowsEnter();
    void radOnceClick();
    void radEveryClick();
    void edtScalarExit();
    void edtTaskNameExit();

    // Controls.
    TPageControl* pgcProperties;
    TTabSheet *tbsSettings, *tbsTriggers, *tbsFrequency, *tbsLateTasks, *tbsDetails;
    TLabel* lblTaskName;
    TEdit* edtTaskName;
    TRichEdit* edtMacroView;
    TCheckBox *chkStatus, *chkScheduled, *chkHotkey1, *chkWindowAppears, *chkWinEvents;
    TButton *comEditTask, *comPrintProperties, *comClear, *OKBtn, *CancelBtn, *comPrev, *comNext;
    THotKey* htkHotkeyS;
    TComboBox* cboWindows;
    TListView* lstEvents;
    TRadioButton *radOnce, *radEvery;
    TEdit* edtScalar;
    TRadioGroup *rdgDivision, *rdgWhenToRun, *rdgRescheduling;
    TDateTimePicker *dtpLaunchDate, *dtpLaunchTime;
    TEdit* edtDetails;

protected:
    void FormActivate() override;
    void FormCreateHandle() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // What the dialog shows, as task fields; the loaded values and the current ones are
    // compared field by field when saving.
    struct TValues {
        AnsiString Name;
        bool Active = false;
        int Repeat = 0, Interval = 0, FrequencyUnit = 0, ScheduleOptions = 0, TriggerBits = 0, EventBits = 0;
        TDateTime NextRun;
        AnsiString Steps, DisabledSteps, Details, Hotkey, WindowTitle;
    };
    TValues ReadDialog() const;
    bool CountIsValid(bool tell);
    bool NameIsValid(bool tell);
    // Another task has the name in the name field.
    void RefuseTakenName();
    void EnableAdjacentButtons();
    void Refuse(const char* text, const char* caption, unsigned icon, TControl* focus);

    TValues FLoaded;
    // The step lines and disabled-step indexes as the step builder left them (or as loaded).
    TStringList FSteps, FDisabledSteps;
    HFONT FHeadingFont = nullptr;
};

extern TfrmProperties* frmProperties;
