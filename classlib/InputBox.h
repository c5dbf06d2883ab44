// TfrmInputBox: the platform's input box (classlib/Services.h: InputBoxes) - a prompt, an edit
// box and OK and Cancel, in a window of the class "TfrmInputBox" that tests find from outside.
#pragma once

#include "Forms.h"

class TfrmInputBox : public TForm {
public:
    TfrmInputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& value);

    // Shows the box modally; true on OK with the text in value.
    bool Execute(AnsiString& value);

protected:
    void FormShow() override;
};
