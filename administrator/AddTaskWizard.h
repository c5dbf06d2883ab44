// TfrmAddTaskWizard: the new-task wizard. It leads the user page by page through a new task -
// name and description, triggers, frequency, first launch, late tasks, system events, steps -
// to a summary, and Finish adds the task to the task file under the task-file lock. Made once
// at start-up and reused; every way of closing it resets it for the next task.
//
// The pages fill WizardTask, a task record of the wizard's own; only Finish copies it into the
// task file. Finish never saves over a task file that could not be read: the lock reads the
// file again first, and a file that cannot be read leaves it as it is and tells the user.
#pragma once

#include "classlib/ComCtrls.h"
#include "classlib/Controls.h"
#include "classlib/Forms.h"
#include "taskmodel/Task.h"

#include <functional>
#include <memory>
#include <vector>

class TfrmAddTaskWizard : public TForm {
public:
    explicit TfrmAddTaskWizard(TComponent* owner = nullptr);
    ~TfrmAddTaskWizard() override;

    // The pages by number: 1 name, 10 triggers, 2 frequency, 3 first launch, 4 late tasks,
    // 20 system events, 5 steps, 6 summary.
    enum : int { pgName = 1, pgTriggers = 10, pgFrequency = 2, pgWhen = 3, pgLate = 4, pgEvents = 20, pgSteps = 5,
                 pgSummary = 6 };
    int WizardPage = pgName;
    // The task the pages describe; lives as long as the wizard.
    std::unique_ptr<TVTask> WizardTask;

    // The step builder, as the properties dialog has it: given a copy of WizardTask, edits its
    // steps and returns true on its OK. Only then are the copy's steps and disabled-step
    // indexes taken, both together.
    std::function<bool(TVTask& copy)> OnEditSteps;

    // Shows the wizard: modally (returns when it closes) or not.
    void Execute(bool modal);
    // Whether a page's controls are the ones shown.
    bool PageShown(int page) const;

    // The page's check before it is left; each refusal tells the user.
    bool CheckPage();
    // The pages into WizardTask. Raises EConvertError for a count that is not a number.
    void CollectTask();
    void ShowSummary();
    // Adds WizardTask to the task file. False when it was not added (the user has been told).
    bool Finish();
    void ResetWizard();

    // Event handlers.
    void comNextClick();
    void comBackClick();
    void comCancelClick();
    void comCreateMacroClick();
    void chkHotkey1Click();
    void chkWindowAppearsClick();
    void cboWindowsEnter();
    void chkWinEventsClick();
    void radEveryClick();
    void radOnceClick();
    void edtScalarExit();
    void lstEventsClick();

    // Controls.
    TImage* imgPicture;
    TEdit *edtTaskName, *memDetails, *edtScalar;
    TCheckBox *chkScheduled, *chkHotkey1, *chkWindowAppears, *chkWinEvents;
    THotKey* htkHotkey;
    TComboBox* cboWindows;
    TRadioButton *radOnce, *radEvery;
    TRadioGroup *rdgDivision, *rdgWhenToRun, *rdgRescheduling;
    TDateTimePicker *dtpFirstDate, *dtpFirstTime;
    TListView* lstEvents;
    TLabel *lblDescription, *lblStepCount;
    TButton *comCreateMacro, *comBack, *comNext, *comCancel;
    TLabel *lblTaskName, *lblTriggers, *lblFrequency, *lblFirstDate, *lblFirstTime;
    TLabel* lblEvent[4];

protected:
    void FormShow() override;
    void FormClose() override;
    void FormCreateHandle() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPage(int page);
    void AddEventLabel(const AnsiString& text);
    void ShowStepCount();
    bool CountIsValid();

    struct TPage {
        int Number;
        std::vector<TControl*> Controls;
        TLabel* Heading = nullptr;
    };
    std::vector<TPage> FPages;
    HBITMAP FPicture = nullptr;
    HFONT FHeadingFont = nullptr;
};

extern TfrmAddTaskWizard* frmAddTaskWizard;

// The texts of the event rows' description label, in row order.
extern const char* const WizardEventDescriptions[6];
