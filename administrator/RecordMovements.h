// TfrmRecordMouse: the small window that stands alone on the screen while the step parameter
// dialog's RECORD page records the user's input. The administrator is minimized meanwhile;
// Control-Alt-F12 (a hotkey of the application's window) or closing the window ends the
// recording.
#pragma once

#include "classlib/Application.h"
#include "classlib/Forms.h"

#include <functional>

class TfrmRecordMouse : public TForm {
public:
    // The hotkey's identifier on the application's window.
    static constexpr int HotkeyId = 9999;

    // onEnd ends the recording: it runs when the hotkey comes and when the window closes
    // (twice after the hotkey, which does no harm).
    explicit TfrmRecordMouse(std::function<void()> onEnd);
    ~TfrmRecordMouse() override;

    // Ends the recording and closes the window.
    void EndRecording();

protected:
    void FormShow() override;
    void FormClose() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool AppMessage(MSG& msg);
    std::function<void()> FOnEnd;
    TApplication::MessageHook FPreviousHook;
    bool FHooked = false;
};

// The recording window while one exists.
extern TfrmRecordMouse* frmRecordMouse;
