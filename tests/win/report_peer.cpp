// report_peer <task file> <task name>: prints the task's properties report on the default
// printer, as the administrator's File > Print > Properties does. Exit code 0 when the printer
// took the document, 1 with the reason otherwise, 2 for bad arguments.
#include "administrator/ReportPrinter.h"
#include "administrator/Reports.h"

#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskList.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    try {
        TVTaskList list(argv[1]);
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        const int index = list.IndexOfName(argv[2]);
        if (index < 0) return 2;
        const TVTaskPtr task = list.GetTask(index);
        PrintLines(PropertiesReport(*task, task->Hotkey, DateTimeToStr(Now())), PropertiesReportTitle(*task));
        return 0;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
