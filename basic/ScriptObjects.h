// The three objects a SCRIPT step gives its script: "CurrentTask." (ITask), "Taskvane."
// (ITVSystem) and "Action." (ITVAction).
//
// CurrentTask carries the running task as its record text (one value a line, in the order of
// the task file) and the go-on flag, by which a script asks the run to stop. Taskvane and
// Action are there for scripts to test for; they have no members yet.
#pragma once

#include "basic/Basic.h"
#include "classlib/AnsiString.h"

class ITask : public basic::Object {
public:
    // The record text: read with CurrentTask.TaskData, replaced by assigning to it.
    AnsiString TaskData;
    // The go-on flag: 1 runs on, 0 stops the run after the SCRIPT step.
    int Continue = 1;

    bool Get(const std::string& member, const std::vector<basic::Value>& args,
             basic::Value& result) override;
    bool Let(const std::string& member, const std::vector<basic::Value>& args,
             const basic::Value& value) override;
    std::string TypeName() const override { return "ITask"; }
};

class ITVSystem : public basic::Object {
public:
    bool Get(const std::string&, const std::vector<basic::Value>&, basic::Value&) override {
        return false;
    }
    std::string TypeName() const override { return "ITVSystem"; }
};

class ITVAction : public basic::Object {
public:
    bool Get(const std::string&, const std::vector<basic::Value>&, basic::Value&) override {
        return false;
    }
    std::string TypeName() const override { return "ITVAction"; }
};
