// TfrmRecentMessages: the tool window "Recent Status Messages" that keeps the last status
// texts of the launcher and the task runs. The main window makes it at start-up, before it
// reads the task file, and hands it every status text; its View > Recent Messages item shows
// and hides it.
#pragma once

#include "classlib/Forms.h"

#include <functional>
#include <vector>

// Where status or log lines come from: hands each line to the sink in order; false when not all
// of them could be read.
using TLineSource = std::function<bool(const std::function<void(const AnsiString&)>&)>;

class TfrmRecentMessages : public TForm {
public:
    explicit TfrmRecentMessages(TComponent* owner);

    // Appends a text as the last line; the oldest goes when more than 50 are held.
    void AddMessage(const AnsiString& text);
    std::vector<AnsiString> Messages() const;
    static constexpr int MaxMessages = 51;

    void itmClearClick();
    void itmSaveAsClick();
    void itmPrintClick();
    void itmCloseClick();

protected:
    void FormHide() override;

private:
    TLineSource MessageSource() const;
};

// The save dialog for status or log lines: the file chosen, or empty when the user cancelled.
AnsiString AskStatusLinesFile();
// The save dialog, then the lines written to the chosen file, each ended by CR LF; a failed
// read or write is told to the user.
void SaveStatusLinesAs(const TLineSource& lines);
// Prints lines as one job titled "Taskvane Status Messages (<now>)", as the recent messages
// and the log viewer do; a missing or refusing printer is told to the user.
void PrintStatusLines(const TLineSource& lines);
