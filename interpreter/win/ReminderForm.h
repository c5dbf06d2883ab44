// TfrmReminder: the reminder window of the REMINDER step ("Taskvane Reminder"). It shows the
// task's next run, the reminder text and a snooze time, and ends with Snooze (1) or Off (2).
//
// A form of the class library (classlib/Forms.h) made from its control table, shown modally
// on the thread that calls ShowModal (a task's thread), with that thread's own modal loop.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Forms.h"

#include <windows.h>

#include <atomic>

class TfrmReminder : public TForm {
public:
    enum : int { mrSnooze = 1, mrOff = 2 };

    TfrmReminder();
    ~TfrmReminder() override;

    // Shown in lblTime, lblDate and lblRemindText.
    AnsiString TimeText, DateText, RemindText;
    // The snooze boxes: filled in before ShowModal; after a Snooze, what the user left in them.
    AnsiString HoursText = "0";
    AnsiString MinutesText = "2";

    // Shows the window and waits for it to end; mrSnooze or mrOff (the close box, Escape and
    // Enter on the default button end with mrOff, and so does a stop request to the calling
    // thread, classlib/Wait.h). -1 when the window could not be made.
    int ShowModal();

    // Event handlers.
    void comAgainClick();
    void comOFFClick();
    // The key filter of both boxes: true keeps the typed character. Only digits are kept;
    // backspace too is dropped.
    static bool edtHoursKeyPress(char key);

    // Control identifiers, for tests that press the buttons and fill the boxes.
    enum : int {
        idLblReminderTitle = 100, idLblTimeLabel, idLblTime, idLblDateLabel, idLblDate,
        idLblRemindText, idEdtHours, idEdtMinutes, idComAgain, idPicture,
        idComOFF = IDCANCEL,  // Escape and the close box press Off
    };

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FormCreateHandle() override;
    void FormShow() override;

private:
    HFONT FBold = nullptr;
};

// The last reminder window made; cleared when that one is freed.
extern std::atomic<TfrmReminder*> frmReminder;
