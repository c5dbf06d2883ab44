// TVTask::Run lives here, not in taskmodel: the task model knows nothing of the interpreter.
#include "interpreter/TaskInterpreter.h"
#include "interpreter/TaskThreadRegistry.h"

#include "journal/JournalProxy.h"

bool TVTask::Run(TTVLogger* logger) {
    // The run shares ownership of the task: a reload or a deletion that drops it from its list
    // meanwhile cannot free it under the run.
    TVTaskPtr self = shared_from_this();
    std::unique_ptr<TJournalProxy> journal;
    if (StepsNeedJournal(Steps.Text())) journal.reset(new TJournalProxy());
    // The run owns the journal control from its first member on, also when its start fails.
    std::unique_ptr<TVTaskInterpreter> thread(new TVTaskInterpreter(self, logger, journal.release()));
    TaskThreads().RegisterTaskThread(Name, std::move(thread));
    return true;
}
