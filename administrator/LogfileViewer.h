// TfrmLogFileContents: the window "Taskvane Logfile" onto the log file that the launcher's task
// runs write. It shows the end of the log when shown and follows it on Refresh, reading only
// what was added; the lines are drawn from the file as they come into view, so a log of any
// size opens at once and scrolls whole. It clears (through the launcher when one runs, since
// the launcher holds the file), saves and prints the log. Its placement lives in the product
// key as "VLTop", "VLLeft", "VLWidth" and "VLHeight".
#pragma once

#include "classlib/Forms.h"
#include "taskmodel/LogIndex.h"

#include <vector>

class TfrmLogFileContents : public TForm {
public:
    explicit TfrmLogFileContents(TComponent* owner);
    ~TfrmLogFileContents() override;

    // The longest piece of a log line shown as one line; a longer line comes in pieces.
    static const int MaxPiece = 1023;
    // Where the window opens when the product key holds no placement.
    static const int DefaultTop = 142, DefaultLeft = 203, DefaultWidth = 482, DefaultHeight = 345;

    // Reads the log file into the view: the whole file, or with incremental what was added
    // since the last read. False, after telling the user, when the file cannot be read; what
    // is shown then stays.
    bool GetLogContents(bool incremental);
    // Every line the view holds, in order (read from the file).
    std::vector<AnsiString> Lines() const;
    // The first line in view and how many lines fit the view.
    int TopLine() const;
    int LinesInView() const;

    void itmRefreshClick();
    void itmClearClick();
    void itmSaveAsClick();
    void itmPrintClick();
    void itmCloseClick();

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FormShow() override;
    void FormClose() override;
    void FormHide() override;
    void FormCreateHandle() override;

private:
    HWND View() const;
    // The view holds the index's lines, the newest in view.
    void ShowLines();
    void DrawLine(const DRAWITEMSTRUCT& item);
    // Widens the view's scrolling width to take a line of width pixels.
    void Widen(int width);
    int TextWidth(HDC dc, const AnsiString& text) const;
    // Runs the parts of a long read of the index (TLogIndex::TRunParts).
    void RunParts(TLogIndex::TJobs& jobs);
    // The commands that read or change the log wait for a read that runs: greyed meanwhile.
    void SetCommandsEnabled(bool on);

    // Read while its user waits for the lines, the window's messages served: a log file that
    // another program holds is waited for so, never asleep, and a long read is read in parts,
    // the others on threads of their own while this one reads the first.
    TLogIndex FIndex;
    size_t FMeasured = static_cast<size_t>(-1);  // the longest line measured last
    int FExtent = 0;                              // the view's scrolling width in pixels
    bool FRereadAsked = false;                    // a line drawn found the file replaced
    bool FReading = false;                        // a read runs, the window's messages served
    bool FReadStopped = false;                    // and is to end: closed, or the program ends
};

extern TfrmLogFileContents* frmLogFileContents;
