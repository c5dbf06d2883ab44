// The main window's printed reports and shell shortcuts: each works on the list as shown and
// on the selected row's task.
#include "administrator/AdminTaskList.h"
#include "administrator/ReportPrinter.h"
#include "administrator/Reports.h"
#include "administrator/SettingsForm.h"
#include "administrator/Shortcut.h"
#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"

#include <vector>

namespace {

const char* const TaskRunner = "FireTask.exe";
const char* const ShortcutIcon = "Taskvane.ico";
// The shell's special folders (CSIDL_DESKTOP, CSIDL_STARTMENU, CSIDL_STARTUP, CSIDL_PERSONAL).
constexpr int FolderDesktop = 0, FolderStartMenu = 11, FolderStartup = 7, FolderPersonal = 5;

}  // namespace

void TfrmSettings::intPrintTaskListClick() {
    std::vector<TaskListRow> rows;
    for (int r = 0; r < lstProcesses->Count(); ++r)
        rows.push_back({lstProcesses->Caption(r), lstProcesses->SubItem(r, 0), lstProcesses->SubItem(r, 1),
                        lstProcesses->SubItem(r, 2), lstProcesses->SubItem(r, 3), lstProcesses->SubItem(r, 4)});
    PrintTellingUser(TaskListReport(rows, DateTimeToStr(Now())), TaskListReportTitle);
}

void TfrmSettings::itmPrintPropertiesClick() {
    const TVTaskPtr task = SelectedTask();
    if (!task) return;
    PrintTellingUser(PropertiesReport(*task, HotkeyCellText(task->Hotkey), DateTimeToStr(Now())), PropertiesReportTitle(*task));
}

void TfrmSettings::itmPrintStepsClick() {
    const TVTaskPtr task = SelectedTask();
    if (!task) return;
    PrintTellingUser(StepsReport(*task, lstProcesses->Caption(SelectedRow()), DateTimeToStr(Now())), StepsReportTitle);
}

AnsiString TfrmSettings::CreateShortcut(int folderId) {
    const TVTaskPtr task = SelectedTask();
    if (!task) return AnsiString();
    const AnsiString dir = GetProgramDir();
    AnsiString made;
    try {
        made = FindOrCreateShortcut(Handle(), dir + TaskRunner, "\"" + task->Name + "\"", nullptr, true, folderId,
                                    task->Name, 0, dir + ShortcutIcon);
    } catch (const Exception&) {
        made.clear();
    }
    // A name the file system refuses (a task called "a/b") or a folder that cannot be had makes
    // no file: the user hears of it rather than finding nothing.
    if (made.IsEmpty() || !fileio::Exists(made)) {
        MessageBoxes().Show("The shortcut for the task " + task->Name + " could not be made.", "Create Shortcut",
                            mbOK | mbIconWarning);
        return AnsiString();
    }
    return made;
}

void TfrmSettings::itmOnDesktopClick() { CreateShortcut(FolderDesktop); }
void TfrmSettings::OnStartMenu1Click() { CreateShortcut(FolderStartMenu); }
void TfrmSettings::itmInStartupClick() { CreateShortcut(FolderStartup); }
void TfrmSettings::itmInPersonalClick() { CreateShortcut(FolderPersonal); }
