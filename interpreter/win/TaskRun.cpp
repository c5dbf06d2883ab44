// TVTask::Run lives here, not in taskmodel: the task model knows nothing of the interpreter.
#include "interpreter/TaskInterpreter.h"
#include "interpreter/TaskThreadRegistry.h"

#include "journal/JournalProxy.h"
#include "taskmodel/Preferences.h"

bool TVTask::Run(TTVLogger* logger) {
    // The run shares ownership of the task: a reload or a deletion that drops it from its list
    // meanwhile cannot free it under the run.
    TVTaskPtr self = shared_from_this();
    // The running mark is written before the thread exists (the thread writes it again as it
    // starts): from the moment a run is made the administrator sees it, and does not rename
    // the task under it.
    const AnsiString name = Name;
    try {
        TVPreferences::SetTaskRunning(name);
    } catch (...) {
        // A mark that cannot be written must not keep the task from running.
    }
    try {
        std::unique_ptr<TJournalProxy> journal;
        if (StepsNeedJournal(Steps.Text())) journal.reset(new TJournalProxy());
        // The run owns the journal control from its first member on, also when its start fails.
        std::unique_ptr<TVTaskInterpreter> thread(new TVTaskInterpreter(self, logger, journal.release()));
        TaskThreads().RegisterTaskThread(name, std::move(thread));
    } catch (...) {
        // No run: no mark, unless one of an earlier run still going.
        try {
            if (!TaskThreads().IsTaskRunning(name)) TVPreferences::ClearTaskRunning(name);
        } catch (...) {
        }
        throw;
    }
    return true;
}
