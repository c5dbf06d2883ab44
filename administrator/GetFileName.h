// TfrmGetTaskFile: "Task File Not Found", the small dialog of the administrator's start-up
// when no usable task file is configured: the user creates a new, empty task file or picks an
// existing one. The answer is ChosenTaskFile, empty when the user gave none.
#pragma once

#include "classlib/Forms.h"

class TfrmGetTaskFile : public TForm {
public:
    explicit TfrmGetTaskFile(TComponent* owner);

    AnsiString ChosenTaskFile;

    void comOpenClick();
    void comNewClick();
    void comCancelClick();
    static bool IsTaskFile(const AnsiString& fileName);

private:
    bool FNewFileMode = false;  // once a new file was asked for, the file need not exist
};

extern TfrmGetTaskFile* frmGetTaskFile;
