// Menus of a form (classlib/Forms.h): the main menu in the window's menu bar and pop-up
// menus, described by a nested table and found by the items' names.
//
// An item's OnClick runs when it is chosen; for an item with a submenu it runs when the
// submenu is about to open (where a form enables its items: mnuFileClick). A shortcut of an
// item works while its form has the focus: the ancestors' OnClick run first, so that the
// enabling rules apply, and the item then runs when it is enabled. A shortcut that edits text
// (Delete, Insert, Backspace, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Ctrl+A and the Shift forms of
// Delete and Insert) is left to an edit box that has the focus.
#pragma once

#include "AnsiString.h"
#include "ShortCut.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

class TForm;

// One row of a menu table; Caption "-" is a separator.
struct TMenuDef {
    const char* Name;
    const char* Caption;
    TShortCut ShortCut;
    std::vector<TMenuDef> Items;
};
// Table rows.
TMenuDef MenuEntry(const char* name, const char* caption, TShortCut shortCut = scNone);
TMenuDef SubMenu(const char* name, const char* caption, std::vector<TMenuDef> items);
TMenuDef MenuSeparator();

class TMenuItem {
public:
    const AnsiString& Name() const { return FName; }
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    TShortCut ShortCut() const { return FShortCut; }
    int Command() const { return FCommand; }
    bool IsSeparator() const { return FCaption == "-"; }

    bool Checked() const { return FChecked; }
    void SetChecked(bool on);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index).get(); }
    TMenuItem* Parent() const { return FParent; }
    HMENU SubMenuHandle() const { return FSubMenu; }

    std::function<void()> OnClick;
    // Runs OnClick (an item that is disabled does nothing).
    void Click();

private:
    friend class TMenu;
    AnsiString FName, FCaption;
    TShortCut FShortCut = scNone;
    int FCommand = 0;
    bool FChecked = false, FEnabled = true;
    TMenuItem* FParent = nullptr;
    HMENU FMenu = nullptr;     // the menu this item sits in
    int FPosition = 0;         // its position there
    HMENU FSubMenu = nullptr;  // its own submenu, when it has items
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

class TMenu {
public:
    TMenu(TForm* form, const AnsiString& name, const std::vector<TMenuDef>& items, bool popup);
    virtual ~TMenu();
    TMenu(const TMenu&) = delete;
    TMenu& operator=(const TMenu&) = delete;

    const AnsiString& Name() const { return FName; }
    HMENU Handle() const { return FHandle; }
    TMenuItem* Items() { return &FRoot; }
    TMenuItem* Find(const AnsiString& name);
    TMenuItem* FindCommand(int command);
    TMenuItem* FindSubMenu(HMENU menu);
    TMenuItem* FindShortCut(TShortCut sc);

protected:
    TForm* FForm;

private:
    void Build(TMenuItem& parent, HMENU menu, const std::vector<TMenuDef>& items);
    AnsiString FName;
    HMENU FHandle;
    TMenuItem FRoot;
};

class TMainMenu : public TMenu {
public:
    TMainMenu(TForm* form, const std::vector<TMenuDef>& items) : TMenu(form, "MainMenu", items, false) {}
};

class TPopupMenu : public TMenu {
public:
    TPopupMenu(TForm* form, const AnsiString& name, const std::vector<TMenuDef>& items)
        : TMenu(form, name, items, true) {}
    // Before the menu opens.
    std::function<void()> OnPopup;
    // OnPopup, then the menu at a screen position; the chosen item runs from the form's
    // WM_COMMAND.
    void Popup(int x, int y);
};

// The text of a shortcut as the key a user presses: true when an edit box with the focus
// must have the key rather than a menu.
bool IsTextEditingShortCut(TShortCut sc);
