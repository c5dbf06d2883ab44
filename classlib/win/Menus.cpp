/*
 * Builds native Windows menus from nested TMenuDef lists and keeps a matching TMenuItem tree.
 * Build appends a separator, a popup or a command item for each definition, and each leaf gets a
 * command id from the owning form. The setters update the cached field, then the native item by
 * its position once the item is attached to a menu. The Find helpers search the tree depth-first
 * by name, command id, submenu handle or shortcut. Click and Popup run user handlers and pass any
 * exception to HandleCurrentException.
 */
#include "classlib/Menus.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Forms.h"

TMenuDef MenuEntry(const char* name, const char* caption, TShortCut shortCut) {
    return TMenuDef{name, caption, shortCut, {}};
}

TMenuDef SubMenu(const char* name, const char* caption, std::vector<TMenuDef> items) {
    return TMenuDef{name, caption, scNone, std::move(items)};
}

// A separator has an empty name, and Find rejects empty names, so separators can never be found by
// name.
TMenuDef MenuSeparator() { return TMenuDef{"", "-", scNone, {}}; }

namespace {

// The shortcut text goes after a tab so Windows shows it in the menu's right-aligned column. An
// item with no shortcut gets its bare caption.
AnsiString MenuText(const TMenuItem& item) {
    AnsiString text = item.Caption();
    const AnsiString keys = ShortCutToText(item.ShortCut());
    if (!keys.empty()) text += "\t" + keys;
    return text;
}

}  // namespace

void TMenuItem::SetCaption(const AnsiString& caption) {
    FCaption = caption;
    // Until Build attaches the item, FMenu is null and only the cached caption changes.
    if (!FMenu) return;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    // The native string holds the caption and the shortcut together, so the whole text is rebuilt
    // rather than only the caption.
    const AnsiString text = MenuText(*this);
    info.dwTypeData = const_cast<char*>(text.c_str());
    // TRUE makes FPosition a position rather than a command id. It matches because Build numbers
    // every entry, separators included, in append order.
    SetMenuItemInfoA(FMenu, static_cast<UINT>(FPosition), TRUE, &info);
}

void TMenuItem::SetChecked(bool on) {
    FChecked = on;
    if (FMenu) CheckMenuItem(FMenu, static_cast<UINT>(FPosition), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

void TMenuItem::SetEnabled(bool on) {
    FEnabled = on;
    if (FMenu) EnableMenuItem(FMenu, static_cast<UINT>(FPosition), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void TMenuItem::Click() {
    // A disabled item, or one with no handler, ignores the click. A handler's exception is
    // reported here and is not passed on to the caller.
    if (!FEnabled || !OnClick) return;
    try {
        OnClick();
    } catch (...) {
        HandleCurrentException("menu item");
    }
}

TMenu::TMenu(TForm* form, const AnsiString& name, const std::vector<TMenuDef>& items, bool popup)
    : FForm(form), FName(name), FHandle(popup ? CreatePopupMenu() : CreateMenu()) {
    // FRoot stands for the top-level handle itself, and its children are the top-level entries.
    Build(FRoot, FHandle, items);
}

TMenu::~TMenu() {
    // A main menu still attached to a window goes with the window.
    if (FHandle && IsMenu(FHandle)) DestroyMenu(FHandle);
}

void TMenu::Build(TMenuItem& parent, HMENU menu, const std::vector<TMenuDef>& items) {
    // Every entry advances the position, including separators and popups, so FPosition always
    // equals the native index within its menu.
    int position = 0;
    for (const TMenuDef& d : items) {
        auto item = std::make_unique<TMenuItem>();
        item->FName = d.Name ? d.Name : "";
        item->FCaption = d.Caption ? d.Caption : "";
        item->FShortCut = d.ShortCut;
        item->FParent = &parent;
        item->FMenu = menu;
        item->FPosition = position++;
        if (item->IsSeparator()) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (!d.Items.empty()) {
            // The submenu is filled before it is appended, so its items already exist when the
            // popup entry appears.
            item->FSubMenu = CreatePopupMenu();
            Build(*item, item->FSubMenu, d.Items);
            AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(item->FSubMenu),
                        MenuText(*item).c_str());
        } else {
            // Only leaf entries get a command id, so FForm must be set for any menu with leaves.
            // FindCommand and FindShortCut match only items whose Command() is non-zero.
            item->FCommand = FForm->AllocateCommandId();
            AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(item->FCommand), MenuText(*item).c_str());
        }
        parent.FItems.push_back(std::move(item));
    }
}

namespace {

// A pre-order search: each child is tested before its own descendants, then the later siblings.
// The first match wins, so for duplicate names the earliest in this order is returned.
template <class Pred>
TMenuItem* FindIn(TMenuItem* item, const Pred& pred) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (pred(*child)) return child;
        if (TMenuItem* found = FindIn(child, pred)) return found;
    }
    return nullptr;
}

}  // namespace

TMenuItem* TMenu::Find(const AnsiString& name) {
    if (name.empty()) return nullptr;
    return FindIn(&FRoot, [&](const TMenuItem& i) { return i.Name() == name; });
}

TMenuItem* TMenu::FindCommand(int command) {
    return FindIn(&FRoot, [&](const TMenuItem& i) { return i.Command() != 0 && i.Command() == command; });
}

TMenuItem* TMenu::FindSubMenu(HMENU menu) {
    // The top handle maps to FRoot, which no item's SubMenuHandle matches.
    if (menu == FHandle) return &FRoot;
    return FindIn(&FRoot, [&](const TMenuItem& i) { return i.SubMenuHandle() == menu; });
}

TMenuItem* TMenu::FindShortCut(TShortCut sc) {
    // Only command items take part, so a shortcut set on a popup or separator entry is never
    // found.
    return FindIn(&FRoot, [&](const TMenuItem& i) { return i.Command() != 0 && i.ShortCut() == sc; });
}

void TPopupMenu::Popup(int x, int y) {
    // OnPopup runs before the menu is shown, so it can enable, check or rename items first.
    if (OnPopup) {
        try {
            OnPopup();
        } catch (...) {
            HandleCurrentException("pop-up menu");
        }
    }
    HWND owner = FForm->Handle();
    // The owner must be in front, or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    // A no-op message is posted to the owner after tracking returns, so the owner gets a message
    // once the menu has closed.
    PostMessageA(owner, WM_NULL, 0, 0);
}

// Reports keys an edit control handles itself. Backspace, Insert, Delete, the arrows, Home and End
// match with any modifiers except Alt. A, C, V, X and Z match only with Ctrl alone. For example,
// Shift+Delete gives true and Ctrl+Shift+Z gives false.
bool IsTextEditingShortCut(TShortCut sc) {
    const unsigned short key = ShortCutKey(sc);
    const TShiftState shift = ShortCutShift(sc);
    if (shift & ssAlt) return false;
    switch (key) {
    case 0x08:  // Backspace
    case 0x2D:  // Insert
    case 0x2E:  // Delete
    case 0x25: case 0x26: case 0x27: case 0x28: case 0x24: case 0x23:  // arrows, Home, End
        return true;
    case 'A': case 'C': case 'V': case 'X': case 'Z':
        return shift == ssCtrl;
    default: return false;
    }
}
