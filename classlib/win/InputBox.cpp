/*
 * Builds a modal text-entry dialog from a form definition and offers it through a platform
 * input-box service. The constructor puts the prompt in the label and the starting text in the
 * edit box. FormShow focuses the edit box and selects its text. Execute copies the edited text
 * back only when the dialog closes with OK.
 */
#include "classlib/InputBox.h"

#include "classlib/Controls.h"
#include "classlib/ServicesPlatform.h"

namespace {

TFormDef InputBoxDef(const AnsiString& caption) {
    TFormDef f;
    f.ClassName = "TfrmInputBox";
    f.Caption = caption;
    f.Width = 240;
    f.Height = 92;
    f.Controls = {
        Label("lblPrompt", "", 7, 7, 170, 56),
        DefaultButton("comOK", "OK", 185, 7, 48, 14),
        CancelButton("comCancel", "Cancel", 185, 25, 48, 14),
        Edit("edtValue", "", 7, 70, 226, 14),
    };
    return f;
}

class WinInputBoxes : public IInputBoxService {
public:
    bool Show(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) override {
        TfrmInputBox box(caption, prompt, value);
        // The caller's string is both the starting text and the result, and it is overwritten only
        // on OK. On cancel it keeps its old contents and false is returned.
        return box.Execute(value);
    }
};

}  // namespace

TfrmInputBox::TfrmInputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& value)
    : TForm(nullptr, InputBoxDef(caption)) {
    Control<TLabel>("lblPrompt")->SetText(prompt);
    Control<TEdit>("edtValue")->SetText(value);
}

void TfrmInputBox::FormShow() {
    auto* edit = Control<TEdit>("edtValue");
    edit->SetFocus();
    edit->SelectAll();
}

bool TfrmInputBox::Execute(AnsiString& value) {
    if (ShowModal() != mrOk) return false;
    value = Control<TEdit>("edtValue")->Text();
    return true;
}

IInputBoxService& PlatformInputBoxes() {
    // A function-local static, so every caller shares one service object, built on the first call.
    static WinInputBoxes s;
    return s;
}
