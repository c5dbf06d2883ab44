// TfrmLogFileContents: the window "Taskvane Logfile" onto the log file that the launcher's task
// runs write. It reads the whole file when shown and only what was added on Refresh, and it
// clears (through the launcher when one runs, since the launcher holds the file), saves and
// prints the log. Its placement lives in the product key as "VLTop", "VLLeft", "VLWidth" and
// "VLHeight".
#pragma once

#include "classlib/Forms.h"
#include "classlib/StringList.h"
#include "taskmodel/LogTail.h"

class TfrmLogFileContents : public TForm {
public:
    explicit TfrmLogFileContents(TComponent* owner);
    ~TfrmLogFileContents() override;

    // The longest piece of a log line shown as one line; a longer line comes in pieces.
    static const int MaxPiece = 1023;
    // Where the window opens when the product key holds no placement.
    static const int DefaultTop = 142, DefaultLeft = 203, DefaultWidth = 482, DefaultHeight = 345;

    // Appends the log file's lines to lines: the whole file, or with incremental what was
    // added since the last read. False, after telling the user, when the file cannot be read.
    bool GetLogContents(TStringList& lines, bool incremental);
    std::vector<AnsiString> Lines() const;

    void itmRefreshClick();
    void itmClearClick();
    void itmSaveAsClick();
    void itmPrintClick();
    void itmCloseClick();

protected:
    void FormShow() override;
    void FormClose() override;
    void FormHide() override;
    void FormCreateHandle() override;

private:
    void AddLines(const TStringList& lines);
    TLogTail FTail{MaxPiece};
};

extern TfrmLogFileContents* frmLogFileContents;
