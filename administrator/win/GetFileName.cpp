/*
 * Runs the dialog shown when a task file cannot be opened or found; it leaves the path the user
 * settled on in ChosenTaskFile, or an empty string. The constructor builds the form from a
 * definition and ties its three buttons to their handlers. Open runs the file dialog again and
 * again until a real task file is picked or the dialog is cancelled. New asks before replacing an
 * existing file and writes an empty task file through a ".new" file beside it. Once New has set
 * FNewFileMode, Open's dialog no longer needs the name to exist.
 */
#include "administrator/GetFileName.h"

#include "classlib/Controls.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

TfrmGetTaskFile* frmGetTaskFile = nullptr;

namespace {

TFormDef GetTaskFileDef() {
    TFormDef f;
    f.ClassName = "TfrmGetTaskFile";
    f.Caption = "Task File Not Found";
    f.Width = 214;
    f.Height = 72;
    f.Style = fsDialog | DS_CENTER;
    // Topmost with a modal frame: the question stays above the program's other windows.
    f.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    f.Controls = {
        Label("Label1", "Taskvane cannot open or locate a task file.", 7, 7, 170, 8),
        Label("Label2", "Please select an action:", 7, 19, 170, 8),
        DefaultButton("comNew", "Create a New Task File", 7, 34, 98, 14),
        Button("comOpen", "Open an Existing Task File", 109, 34, 98, 14),
        CancelButton("comCancel", "&Close", 157, 52, 50, 14),
        Image("Image1", 185, 5, 21, 20),
    };
    return f;
}

// With mustExist false the dialog returns names not yet on disk, which New needs.
TFileDialogOptions TaskFileDialog(bool mustExist) {
    TFileDialogOptions o;
    o.DefaultExt = "*.tvd";
    o.Filter = "Taskvane Taskfile (*.tvd)|*.tvd|All files (*.*)|*.*";
    o.HideReadOnly = true;
    o.ShowHelp = true;
    o.PathMustExist = true;
    o.FileMustExist = mustExist;
    return o;
}

}  // namespace

TfrmGetTaskFile::TfrmGetTaskFile(TComponent* owner) : TForm(owner, GetTaskFileDef()) {
    Control<TButton>("comNew")->OnClick = [this] { comNewClick(); };
    Control<TButton>("comOpen")->OnClick = [this] { comOpenClick(); };
    Control<TButton>("comCancel")->OnClick = [this] { comCancelClick(); };
    // A system icon, so it is loaded with no module handle.
    Control<TImage>("Image1")->SetIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION)));
}

void TfrmGetTaskFile::comOpenClick() {
    for (;;) {
        // Cleared on each pass, so a cancel or a rejected file leaves nothing chosen.
        ChosenTaskFile.clear();
        TFileDialogOptions o = TaskFileDialog(!FNewFileMode);
        if (!FileDialogs().Execute(false, o)) return;  // the chooser stays open
        ChosenTaskFile = o.FileName;
        // A file that is not a task file is reported, and the loop opens the dialog again.
        if (IsTaskFile(ChosenTaskFile)) {
            SetModalResult(mrOk);
            return;
        }
        MessageBoxes().Show("This is not a valid Taskvane4 Task File.", "Invalid file", mbOK | mbIconInformation);
    }
}

void TfrmGetTaskFile::comNewClick() {
    // While this flag is set, comOpenClick's dialog accepts a name that does not exist.
    FNewFileMode = true;
    TFileDialogOptions o = TaskFileDialog(false);
    if (!FileDialogs().Execute(false, o)) {
        ChosenTaskFile.clear();
        return;
    }
    // The user's tasks must not go because a name was picked from the list of existing files.
    if (fileio::Exists(o.FileName) &&
        MessageBoxes().Show(o.FileName + " exists already.  Replace it with an empty task file?", "Create Task File",
                            mbYesNo | mbIconWarning | mbDefButton2) != idYes) {
        ChosenTaskFile.clear();
        SetModalResult(mrNone);
        return;
    }
    // Replaced whole, as every save of a task file is: a failure leaves the old file as it was.
    AnsiString why;
    // The single marker line is the whole content of an empty task file here.
    if (!fileio::WriteAllAtomicVia(o.FileName, o.FileName + ".new", "__TVTLST__\r\n", &why, FileMovePolicy(LockWait::Served))) {
        ChosenTaskFile.clear();
        MessageBoxes().Show("The task file " + o.FileName + " could not be created: " + why, "File Error",
                            mbOK | mbIconError);
        SetModalResult(mrNone);
        return;
    }
    // Set only once the file is written, so every failure path above leaves it empty.
    ChosenTaskFile = o.FileName;
}

void TfrmGetTaskFile::comCancelClick() { ChosenTaskFile.clear(); }

// A file replaced by another program at this moment may be missing for a moment: waited for.
bool TfrmGetTaskFile::IsTaskFile(const AnsiString& fileName) {
    // The existence check comes first, so the format check runs only on a file that is there.
    return fileio::ExistsAfterWait(fileName, FileReadPolicy(LockWait::Served)) && TVTaskList::IsTaskFile(fileName, FileReadPolicy(LockWait::Served));
}
