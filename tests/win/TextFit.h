// Whether every text of a window shows whole at its font: a label that cuts its text off (one
// that ends a long text in an ellipsis shows it whole in its tool tip), a check box or radio
// button whose caption runs past its box, a radio button that sits on the frame of its group.
// Looked at on the visible controls only (the page shown), as a user sees them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace textfit {

struct Problem {
    std::string Text;  // the control's text
    std::string What;  // what is wrong with it
};

inline std::string ClassOf(HWND w) {
    char c[64] = {};
    GetClassNameA(w, c, sizeof c);
    return c;
}

inline std::string TextOf(HWND w) {
    char t[1024] = {};
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// The size of the text as the control draws it (an '&' marks the accelerator and takes no room).
inline SIZE Extent(HWND w, const std::string& text, int wrapWidth) {
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)));
    RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

struct Collected {
    std::vector<HWND> Controls;
};

inline BOOL CALLBACK Collect(HWND w, LPARAM lParam) {
    if (IsWindowVisible(w)) reinterpret_cast<Collected*>(lParam)->Controls.push_back(w);
    return TRUE;
}

inline BOOL CALLBACK CollectTips(HWND w, LPARAM lParam) {
    if (ClassOf(w) == "tooltips_class32") reinterpret_cast<Collected*>(lParam)->Controls.push_back(w);
    return TRUE;
}

// The text of a control's own tool tip (a tool named by the control's window), empty for none.
inline std::string TipOf(HWND control) {
    Collected tips;
    EnumThreadWindows(GetWindowThreadProcessId(control, nullptr), CollectTips, reinterpret_cast<LPARAM>(&tips));
    for (HWND tip : tips.Controls) {
        char text[1024] = {};
        TOOLINFOA ti{};
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = GetParent(control);
        ti.uId = reinterpret_cast<UINT_PTR>(control);
        if (!SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti))) continue;
        ti.lpszText = text;
        SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
        return text;
    }
    return {};
}

inline std::vector<Problem> Check(HWND window) {
    std::vector<Problem> problems;
    Collected all;
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&all));
    std::vector<RECT> groups;
    for (HWND w : all.Controls)
        if (ClassOf(w) == "Button" && (GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) {
            RECT r;
            GetWindowRect(w, &r);
            groups.push_back(r);
        }
    for (HWND w : all.Controls) {
        const std::string cls = ClassOf(w), text = TextOf(w);
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        RECT client, screen;
        GetClientRect(w, &client);
        GetWindowRect(w, &screen);
        const int width = client.right, height = client.bottom;
        if (width == 0 || height == 0) continue;  // draws nothing (a tab sheet's place holder)
        if (cls == "Static" && !text.empty() && (style & SS_ELLIPSISMASK)) {
            // One line that ends in an ellipsis: a text cut so must show whole in the tool tip.
            if (Extent(w, text, 0).cx > width && TipOf(w) != text)
                problems.push_back({text, "cut off with an ellipsis, and no tool tip shows it whole"});
        } else if (cls == "Static" && !text.empty()) {
            const LONG kind = style & SS_TYPEMASK;
            if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) {
                const SIZE need = Extent(w, text, width);
                if (need.cy > height) problems.push_back({text, "its lines need more height than the label has"});
            } else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) {
                if (Extent(w, text, 0).cx > width) problems.push_back({text, "cut off at the right"});
            }
        } else if (cls == "Button" && !text.empty()) {
            const LONG kind = style & BS_TYPEMASK;
            const bool mark = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                              kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
            if (mark) {
                // The box or circle and the gap before the text.
                const int box = GetSystemMetrics(SM_CXMENUCHECK) + 4;
                const int wrap = (style & BS_MULTILINE) ? width - box : 0;
                const SIZE need = Extent(w, text, wrap);
                if (wrap == 0 && need.cx + box > width)
                    problems.push_back({text, "cut off at the right (" + std::to_string(need.cx + box) + " of " +
                                                  std::to_string(width) + " pixels)"});
                if (wrap > 0 && need.cy > height) problems.push_back({text, "its lines need more height"});
                // Inside the group it stands in, clear of the frame's bottom line.
                for (const RECT& g : groups)
                    if (screen.left >= g.left && screen.right <= g.right && screen.top >= g.top && screen.top < g.bottom &&
                        screen.bottom > g.bottom - 3)
                        problems.push_back({text, "stands on the bottom line of its group's frame"});
            } else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
                if (Extent(w, text, 0).cx + 6 > width) problems.push_back({text, "cut off by the button's edges"});
            }
        }
    }
    return problems;
}

// For EXPECT_EQ(textfit::Describe(textfit::Check(window)), "") with a readable failure.
inline std::string Describe(const std::vector<Problem>& problems) {
    std::string s;
    for (const Problem& p : problems) s += "\"" + p.Text + "\": " + p.What + "\n";
    return s;
}
}  // namespace textfit

namespace textfit {
// Whether a line shows whole, without scrolling, in a box of text (an edit or memo).
inline bool LineFits(HWND box, const std::string& line) {
    RECT r;
    GetClientRect(box, &r);
    const DWORD margins = static_cast<DWORD>(SendMessageA(box, EM_GETMARGINS, 0, 0));
    return Extent(box, line, 0).cx <= r.right - LOWORD(margins) - HIWORD(margins);
}
}  // namespace textfit
