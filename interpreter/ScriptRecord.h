// The task as a script sees it - its record text - and the way a script's changes reach the
// task file. Pure code, tested natively.
//
// Record text: one value a line, each line ended by CR LF, in the order of a task record in
// the task file: Name, NextRun, Repeat, Interval, FrequencyUnit, Active, Reserved,
// ScheduleOptions, Executing, Holding, the step count and the steps, the disabled-step count
// and the indexes, TriggerBits, the detail count and the details, EventBits, Hotkey and
// WindowTitle. Numbers are decimal, flags 0 or 1, NextRun as the task file writes it.
#pragma once

#include "classlib/AnsiString.h"
#include "taskmodel/Task.h"

AnsiString TaskRecordText(const TVTask& task);

// Reads a record text into task (Executing is left alone: the run owns it). Raises
// EConvertError, naming the line, when a number, flag, date or count is not one, when the
// text ends early or holds more than one record; task is then unchanged.
void ReadTaskRecordText(const AnsiString& text, TVTask& task);

// The script file of a SCRIPT step: the whole parameter text, without one surrounding pair
// of double quotes.
AnsiString ScriptPathFromParams(const AnsiString& params);

// Puts what a script changed onto the task in the file: every value in which after differs
// from before (the task as the run started) is copied to fileTask; the others keep the
// file's value, which may have been changed while the run went on. NextRun, Executing and
// Holding are the launcher's and never taken from a script, nor Active when after runs once
// (Repeat 0). True when fileTask changed.
bool MergeScriptChanges(const TVTask& before, const TVTask& after, TVTask& fileTask);
