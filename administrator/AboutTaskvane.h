// TfrmAbout: "About Taskvane", the about box: a picture with the program's version and a link
// to the maker's web site. Escape, a click on the picture or the close box end it.
#pragma once

#include "classlib/Forms.h"

class TfrmAbout : public TForm {
public:
    explicit TfrmAbout(TComponent* owner);
    ~TfrmAbout() override;

    void Image1Click();
    void Label3Click();
    static const char* const WebAddress;

protected:
    void FormShow() override;
    void FormCreateHandle() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    HBITMAP FPicture = nullptr;
    HFONT FVersionFont = nullptr, FLinkFont = nullptr;
};

extern TfrmAbout* frmAbout;
