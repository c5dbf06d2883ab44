// A file dialog for the tests that drive the programs' forms in their own process: it answers
// from a list, as a user picks files, and keeps what it was asked.
#pragma once

#include "classlib/Services.h"

#include <deque>
#include <string>
#include <vector>

// Answers the file dialogs with queued names; "" (or none left) cancels. Keeps what each
// dialog was asked with.
class ScriptedFileDialogs : public IFileDialogService {
public:
    std::deque<std::string> Answers;
    std::vector<TFileDialogOptions> Asked;
    int Calls = 0;
    bool Execute(bool, TFileDialogOptions& o) override {
        ++Calls;
        Asked.push_back(o);
        const std::string a = Answers.empty() ? "" : Answers.front();
        if (!Answers.empty()) Answers.pop_front();
        if (a.empty()) return false;
        o.FileName = a;
        return true;
    }
};
