// TVTask::Run lives here, not in taskmodel: the task model knows nothing of the interpreter.
#include "interpreter/TaskInterpreter.h"
#include "interpreter/TaskThreadRegistry.h"

#include "journal/JournalProxy.h"
#include "taskmodel/TaskList.h"

namespace {

// The run shares ownership of the task, so a reload of the launcher's list cannot free it
// under the run. A task that belongs to no list is kept alive by its caller.
TVTaskPtr SharedTask(TVTask* task) {
    if (TVTaskList* list = task->Owner) {
        for (int i = 0; i < list->Count(); ++i) {
            TVTaskPtr p = list->GetTask(i);
            if (p.get() == task) return p;
        }
    }
    return TVTaskPtr(task, [](TVTask*) {});
}

}  // namespace

bool TVTask::Run(TTVLogger* logger) {
    std::unique_ptr<TJournalProxy> journal;
    if (StepsNeedJournal(Steps.Text())) journal.reset(new TJournalProxy());
    // The run owns the journal control from its first member on, also when its start fails.
    std::unique_ptr<TVTaskInterpreter> thread(
        new TVTaskInterpreter(SharedTask(this), logger, journal.release()));
    TaskThreads().RegisterTaskThread(Name, std::move(thread));
    return true;
}
