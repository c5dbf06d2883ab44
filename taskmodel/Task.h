// TVTask: one task - its name, schedule, triggers, step lines and description - and the
// arithmetic that moves its next run forward after a run.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/DateTime.h"
#include "classlib/StringList.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TVTaskList;
class TTVLogger;

// Values of TVTask::FrequencyUnit.
enum : int {
    fuMinutes = 0, fuHours = 1, fuDays = 2, fuWeeks = 3, fuWeekdays = 4, fuWeekendDays = 5,
    fuBiWeeks = 6, fuMonths = 7, fuQuarters = 8, fuYears = 9, fuSeconds = 10,
};

// A flag that a task's run writes on its own thread while the launcher's GUI thread reads it
// (to save the list). Copies and assignments go through atomic loads and stores.
class TaskFlag {
public:
    TaskFlag(bool value = false) : FValue(value) {}
    TaskFlag(const TaskFlag& other) : FValue(other.FValue.load()) {}
    TaskFlag& operator=(const TaskFlag& other) {
        FValue.store(other.FValue.load());
        return *this;
    }
    TaskFlag& operator=(bool value) {
        FValue.store(value);
        return *this;
    }
    operator bool() const { return FValue.load(); }

private:
    std::atomic<bool> FValue;
};

// Every run shares ownership of its task (TVTask::Run takes it with shared_from_this), so a
// task is always made by make_shared or a list.
class TVTask : public std::enable_shared_from_this<TVTask> {
public:
    // NextRun is the present moment; every number 0, every flag false, every text and list
    // empty, no owner.
    TVTask();
    // The same with the given next run: a reader that sets every field does not ask the clock.
    explicit TVTask(TDateTime nextRun);
    ~TVTask() = default;

    // A task is held by shared pointer (its list and any run of it); copying one would also
    // copy its Owner. Use TVTaskList::CopyTaskData to copy the persistent fields.
    TVTask(const TVTask&) = delete;
    TVTask& operator=(const TVTask&) = delete;

    AnsiString Name;
    TDateTime NextRun;
    int Repeat = 0;           // 0: run once
    int Interval = 0;         // frequency units between runs
    int FrequencyUnit = 0;    // fuMinutes .. fuSeconds
    bool Active = false;
    int Reserved = 0;         // stored and copied, never interpreted
    int ScheduleOptions = 0;
    TaskFlag Executing;       // written by the task's run, on its own thread
    bool Holding = false;
    int TriggerBits = 0;
    TStringList Steps;
    int StepCount = 0;        // as last read or copied; the writer uses Steps.Count()
    TStringList DisabledSteps;
    int DisabledCount = 0;
    int DetailCount = 0;
    TStringList Details;
    int EventBits = 0;
    AnsiString Hotkey;
    AnsiString WindowTitle;
    // The list holding the task, or nullptr once the list has dropped it. Kept by the list.
    TVTaskList* Owner = nullptr;

    // "Once", "Every hour", "Every 3 weekend", ...
    AnsiString GetFrequencyText() const;

    // advance false: NextRun = now. advance true: NextRun moves forward by Interval units of
    // FrequencyUnit from NextRun (fromNow false) or from now (fromNow true) to the first
    // time after now. An Interval below 1 counts as 1.
    void Reschedule(bool advance, bool fromNow);

    // Starts a run of this task on a new interpreter thread and hands the thread to the
    // launcher's running-thread registry; always true. GUI thread of the launcher. Neither
    // Active nor a running run is checked: the callers decide. The run shares ownership of
    // the task and takes its working copy of it here, on the calling thread; a task that no
    // shared pointer owns raises std::bad_weak_ptr. Defined by the interpreter
    // (interpreter/win/TaskRun.cpp), which the task model cannot depend on.
    bool Run(TTVLogger* logger);

    // The steppers behind Reschedule. A count below 1 counts as 1. Results that would pass
    // 31 December 9999 23:59:59 stop there.
    //
    // Seconds, minutes, days: NextRun = base when base lies after now; otherwise the first
    // base + i*count units after now, on the whole-second grid of base.
    void AddSeconds(int64_t count, TDateTime base);
    void AddMinutes(int64_t count, TDateTime base);
    void AddDays(int64_t count, TDateTime base);
    // At least one step of count months; a day past the end of a month becomes its last day
    // and stays clamped in the steps that follow.
    void AddMonths(int64_t count, TDateTime base);
    // Blocks of count working days (Monday to Friday) or weekend days, at least one block,
    // until after now; the time of day stays.
    void AddWeekdays(int64_t count, TDateTime base);
    void AddWeekendDays(int64_t count, TDateTime base);
};

using TVTaskPtr = std::shared_ptr<TVTask>;
