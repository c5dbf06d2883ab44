// TmdTray: the launcher's icon in the notification area, with its menu.
//
// This build shows no icon yet: the component keeps its switch and tip, so the main form can
// switch it off when there is no administrator to open, as it will.
#pragma once

#include "classlib/Forms.h"

class TmdTray : public TComponent {
public:
    explicit TmdTray(TComponent* owner) : TComponent(owner) {}

    bool Active() const { return FActive; }
    void SetActive(bool on) { FActive = on; }

    AnsiString Tip;

private:
    bool FActive = true;
};
