// TfrmStepBuilder: the window in which the user puts a task's steps together. On the left a
// tree of the commands, on the right the task's step lines, one row each with a check box
// that enables or disables the step. Commands are added from the tree (most through the step
// parameter dialog, a few as fixed lines); rows are edited, removed, moved, cut, copied and
// pasted, tested through the launcher, and script steps opened in the script editor.
//
// The rows are a StepBuilderList (taskmodel/StepEdit.h); the window only shows it. The task
// given to EditSteps is touched on OK, Apply and Yes to the save question only, each after the
// loop check; the callers hand the builder a copy of their task and keep what comes back until
// their own OK.
#pragma once

#include "classlib/ComCtrls.h"
#include "classlib/Controls.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/StringList.h"
#include "taskmodel/StepEdit.h"
#include "taskmodel/Task.h"

#include <vector>

class TfrmStepBuilder : public TForm {
public:
    explicit TfrmStepBuilder(TComponent* owner);
    ~TfrmStepBuilder() override;

    // The task whose steps are being built (not owned).
    TVTask* EditedTask = nullptr;
    // The step lines as the rows show them, top to bottom.
    TStringList WorkingSteps() const { return FList.Lines(); }

    // Loads the task's steps and shows the window modally. True when the task was handed
    // steps (OK, Apply, or Yes to the save question) before the window closed.
    bool EditSteps(TVTask* task);

    // The command code of a tree caption; -1 for a group or an unknown caption.
    static int SelectCommand(const AnsiString& caption);
    // The picture of a command code (that of its tree node) in the command image list.
    static int CommandImageIndex(int code);
    // The row icon of a step line, by its keyword (the fixed system lines have their own).
    static int GetStepImageIndex(const AnsiString& line);

    // Event handlers.
    void comToRightClick();
    void comDeleteStepClick();
    void comEraseAllClick();
    void comUpClick();
    void comDownClick();
    void comTestClick();
    void comOKClick();
    void comApplyClick();
    void comCancelClick();
    void lstStepsDblClick();
    void lstStepsKeyDown(WORD key, TShiftState shift);
    void lstStepsSelect();
    void popStepsPopup();
    void mnuCutClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuEditScriptClick();
    void CopySteps();
    void PasteSteps();

    // Controls.
    TImage* imgBand;
    TLabel *lblBand, *lblCommands, *lblSteps;
    TTreeView* trvCommands;
    TButton *comToRight, *comDeleteStep, *comEraseAll, *comTest, *comUp, *comDown, *comOK, *comCancel, *comApply;
    TSplitter* splSteps;
    TListView* lstSteps;
    TPopupMenu* popSteps;

protected:
    void FormCreateHandle() override;
    void FormShow() override;
    void FormHide() override;
    void FormResize() override;
    bool PreTranslateMessage(MSG& msg) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // The rows' check marks and selection into FList, and FList back into the rows.
    void ReadRows();
    void ShowRows();
    void Layout();
    bool LoopsPass();
    // Hands the rows to EditedTask; then the mail-body files no step names any more go.
    void Commit();
    void RemoveSelected(bool keepMailFiles);
    // Deletes the pending mail-body files that are ours and that no step of any task, nor
    // of current, names; the rest stay pending.
    void SweepMailFiles(const TStringList& current);
    void NoteNewMailFile(const AnsiString& line);

    StepBuilderList FList;
    bool FHandedBack = false;
    int FSplitter = 250;  // the left pane's width
    // Mail-body files that may have lost their last step: removed, replaced by an edit, or
    // written for a step that was never kept.
    std::vector<AnsiString> FPendingMailFiles;
    // Files written by the parameter dialog in this showing.
    std::vector<AnsiString> FNewMailFiles;
    HIMAGELIST FImages = nullptr, FBigImages = nullptr;
    HBITMAP FUpArrow = nullptr, FDownArrow = nullptr;
    HICON FBandIcon = nullptr;
};

extern TfrmStepBuilder* frmStepBuilder;
