/*
 * Lets a script read and assign CurrentTask's two members, TaskData and Continue, matched by name
 * through SameText; for any other member, or any member given arguments, Get and Let return false.
 */
#include "basic/ScriptObjects.h"

#include "classlib/AnsiString.h"

bool ITask::Get(const std::string& member, const std::vector<basic::Value>& args,
                basic::Value& result) {
    // Neither member takes arguments, so "CurrentTask.TaskData(1)" is refused here.
    if (!args.empty()) return false;
    if (SameText(member, "TaskData")) {
        result = basic::Value::FromString(TaskData);
        return true;
    }
    if (SameText(member, "Continue")) {
        result = basic::Value::FromLong(Continue);
        return true;
    }
    return false;
}

bool ITask::Let(const std::string& member, const std::vector<basic::Value>& args,
                const basic::Value& value) {
    if (!args.empty()) return false;
    if (SameText(member, "TaskData")) {
        // ToText turns any plain value into its text; an array or object raises a type mismatch
        // there.
        TaskData = basic::ToText(value);
        return true;
    }
    if (SameText(member, "Continue")) {
        // Any true value goes on; False and 0 stop.
        if (value.Type != basic::Value::Boolean && value.Type != basic::Value::Long &&
            value.Type != basic::Value::Double)
            throw basic::Error{13, "Type mismatch: CurrentTask.Continue takes True, False or a number"};
        // Only the number counts: True and 2.5 both store 1.
        Continue = value.Num != 0 ? 1 : 0;
        return true;
    }
    return false;
}
