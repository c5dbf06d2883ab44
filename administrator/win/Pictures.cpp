/*
 * Draws the administrator's pictures with GDI at run time: the toolbar images in three states, the
 * task-state icons, the about and wizard pictures, and the arrow buttons. Each small helper
 * creates its brush or pen, selects it, draws, then restores the old object and deletes its own.
 * MakeImageList paints every image onto a bitmap that was first filled with Transparent and adds
 * it masked, so that colour becomes see-through. MakeToolBarImages and MakeTaskIcons pair painters
 * with inks by index, so the two vectors must keep the same order and length. The returned bitmaps
 * and image lists belong to the caller.
 */
#include "administrator/Pictures.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Magenta is the mask colour: every pixel left in exactly this colour is see-through, so a painter
// that draws in it leaves holes.
const COLORREF Transparent = RGB(255, 0, 255);

using Painter = std::function<void(HDC dc, int w, int h, COLORREF ink)>;

// A brush is made for each call and deleted straight after use.
void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The old brush and pen go back into the DC before their replacements are deleted, because GDI
// will not delete an object that is still selected.
void Poly(HDC dc, std::vector<POINT> pts, COLORREF fill, COLORREF edge) {
    HBRUSH b = CreateSolidBrush(fill);
    HPEN p = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
}

// This has the same name as the GDI call, so its body calls the global ::Ellipse; calling it
// unqualified would recurse.
void Ellipse(HDC dc, int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    HBRUSH br = CreateSolidBrush(fill);
    HPEN p = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, p);
    ::Ellipse(dc, l, t, r, b);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(br);
    DeleteObject(p);
}

// The width is in pixels, one by default. The old pen is restored before this pen is deleted.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c, int width = 1) {
    HPEN p = CreatePen(PS_SOLID, width, c);
    HGDIOBJ op = SelectObject(dc, p);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, op);
    DeleteObject(p);
}

// A sheet of paper with text lines.
void Page(HDC dc, int w, int h, COLORREF ink) {
    // The margins are a fifth of the width at the sides and an eighth of the height at the top and
    // bottom. At 25x26 this gives l=5, t=3, r=20, b=23, with a 6-pixel folded corner at the top
    // right.
    const int l = w / 5, t = h / 8, r = w - w / 5, b = h - h / 8;
    Poly(dc, {{l, t}, {r - 6, t}, {r, t + 6}, {r, b}, {l, b}}, RGB(255, 255, 255), ink);
    // Text lines run every 4 pixels from t+8 while below b-3. At 25x26 these are y=11, 15 and 19.
    for (int y = t + 8; y < b - 3; y += 4) Line(dc, l + 3, y, r - 4, y, ink);
}

// Index i picks both painter i and ink i, so inks must have at least as many entries as painters.
HIMAGELIST MakeList(int w, int h, const std::vector<Painter>& painters, const std::vector<COLORREF>& inks) {
    return MakeImageList(w, h, static_cast<int>(painters.size()),
                         [&](HDC dc, int i) { painters[static_cast<size_t>(i)](dc, w, h, inks[static_cast<size_t>(i)]); });
}

// A triangle pointing right with a black edge, used for both Run and Resume.
void Triangle(HDC dc, int w, int h, COLORREF ink) {
    Poly(dc, {{w / 4, h / 6}, {w - w / 5, h / 2}, {w / 4, h - h / 6}}, ink, RGB(0, 0, 0));
}

// A white face with two hands from the centre: one up to 2 pixels below the top, one out to 3
// pixels inside the right edge.
void Clock(HDC dc, int l, int t, int size, COLORREF ink) {
    Ellipse(dc, l, t, l + size, t + size, RGB(255, 255, 255), ink);
    Line(dc, l + size / 2, t + size / 2, l + size / 2, t + 2, ink);
    Line(dc, l + size / 2, t + size / 2, l + size - 3, t + size / 2, ink);
}

// A zigzag bolt with a black edge inside the box l, t, w, h.
void Bolt(HDC dc, int l, int t, int w, int h, COLORREF ink) {
    Poly(dc, {{l + w / 2, t}, {l, t + h / 2 + 1}, {l + w / 2, t + h / 2}, {l + w / 3, t + h}, {l + w, t + h / 2 - 1},
              {l + w / 2, t + h / 2}},
         ink, RGB(0, 0, 0));
}

// A ring h/2 across at the middle of the left side, a 2-pixel shaft to the right edge, and a
// 3-pixel tooth hanging near its end.
void Key(HDC dc, int l, int t, int w, int h, COLORREF ink) {
    Ellipse(dc, l, t + h / 4, l + h / 2, t + h * 3 / 4, ink, RGB(0, 0, 0));
    Line(dc, l + h / 2, t + h / 2, l + w, t + h / 2, ink, 2);
    Line(dc, l + w - 2, t + h / 2, l + w - 2, t + h / 2 + 3, ink, 2);
}

}  // namespace

HIMAGELIST MakeImageList(int w, int h, int count, const std::function<void(HDC dc, int index)>& paint) {
    // 24-bit colour with a mask. It starts with room for count images and does not grow.
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, count, 0);
    // The bitmaps are made compatible with the screen, not with the memory DC, whose own starting
    // bitmap is monochrome.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    for (int i = 0; i < count; ++i) {
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(dc, bmp);
        Fill(dc, RECT{0, 0, w, h}, Transparent);
        paint(dc, i);
        // The bitmap is deselected before it is added and deleted.
        SelectObject(dc, old);
        // The image list keeps its own copy, so the bitmap is deleted straight after.
        ImageList_AddMasked(list, bmp, Transparent);
        DeleteObject(bmp);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return list;
}

HIMAGELIST MakeToolBarImages(TPictureState state) {
    // Disabled turns every ink grey. Hot raises each channel by 40 up to 255, so RGB(200,0,0)
    // becomes RGB(240,40,40).
    const bool off = state == TPictureState::Disabled;
    const bool hot = state == TPictureState::Hot;
    auto ink = [&](COLORREF c) {
        if (off) return RGB(160, 160, 160);
        return hot ? RGB(std::min(255, GetRValue(c) + 40), std::min(255, GetGValue(c) + 40), std::min(255, GetBValue(c) + 40))
                   : c;
    };
    const std::vector<Painter> painters = {
        [](HDC dc, int w, int h, COLORREF c) {  // New: a page with a star
            Page(dc, w, h, c);
            // An eight-point yellow star over the page's top-right corner.
            Poly(dc, {{w - 8, 2}, {w - 6, 7}, {w - 1, 8}, {w - 6, 10}, {w - 8, 15}, {w - 10, 10}, {w - 15, 8}, {w - 10, 7}},
                 RGB(255, 210, 0), c);
        },
        [](HDC dc, int w, int h, COLORREF c) {  // Properties: a page with a check mark
            Page(dc, w, h, c);
            Line(dc, w / 3, h / 2 + 2, w / 2, h - h / 4, RGB(0, 128, 0), 3);
            Line(dc, w / 2, h - h / 4, w - 4, h / 4, RGB(0, 128, 0), 3);
        },
        [](HDC dc, int w, int h, COLORREF c) { Triangle(dc, w, h, c); },  // Run
        [](HDC dc, int w, int h, COLORREF c) {                             // Delete: a cross
            Line(dc, w / 4, h / 4, w - w / 4, h - h / 4, c, 4);
            Line(dc, w - w / 4, h / 4, w / 4, h - h / 4, c, 4);
        },
        [](HDC dc, int w, int h, COLORREF c) {  // Stop: a square
            Poly(dc, {{w / 4, h / 4}, {w - w / 4, h / 4}, {w - w / 4, h - h / 4}, {w / 4, h - h / 4}}, c, RGB(0, 0, 0));
        },
        [](HDC dc, int w, int h, COLORREF c) { Page(dc, w, h, c); },  // View Log
        [](HDC dc, int w, int h, COLORREF c) {                        // Pause: two bars
            Poly(dc, {{w / 4, h / 5}, {w / 4 + 5, h / 5}, {w / 4 + 5, h - h / 5}, {w / 4, h - h / 5}}, c, RGB(0, 0, 0));
            Poly(dc, {{w - w / 4 - 5, h / 5}, {w - w / 4, h / 5}, {w - w / 4, h - h / 5}, {w - w / 4 - 5, h - h / 5}}, c,
                 RGB(0, 0, 0));
        },
        [](HDC dc, int w, int h, COLORREF c) { Triangle(dc, w, h, c); },  // Resume
    };
    // Eight inks for the eight painters above, in the same order.
    const std::vector<COLORREF> inks = {ink(RGB(0, 0, 128)),   ink(RGB(0, 0, 128)),  ink(RGB(0, 160, 0)),
                                        ink(RGB(200, 0, 0)),   ink(RGB(200, 0, 0)),  ink(RGB(0, 0, 128)),
                                        ink(RGB(200, 140, 0)), ink(RGB(0, 160, 0))};
    // Every toolbar image is 25 by 26 pixels.
    return MakeList(25, 26, painters, inks);
}

HIMAGELIST MakeTaskIcons() {
    // These painters ignore w and h and draw in fixed coordinates inside 16 by 16.
    const std::vector<Painter> painters = {
        [](HDC dc, int, int, COLORREF c) { Ellipse(dc, 2, 2, 14, 14, c, RGB(90, 90, 90)); },  // inactive
        [](HDC dc, int, int, COLORREF c) {                                                   // scheduled + events
            Clock(dc, 0, 0, 11, c);
            Bolt(dc, 9, 5, 7, 11, RGB(230, 180, 0));
        },
        [](HDC dc, int, int, COLORREF) { Bolt(dc, 3, 1, 10, 14, RGB(230, 180, 0)); },  // events
        [](HDC dc, int, int, COLORREF c) {                                            // window watcher
            Poly(dc, {{1, 2}, {15, 2}, {15, 14}, {1, 14}}, RGB(255, 255, 255), c);
            Poly(dc, {{1, 2}, {15, 2}, {15, 5}, {1, 5}}, c, c);
        },
        [](HDC dc, int, int, COLORREF c) { Key(dc, 1, 1, 14, 14, c); },  // hotkey
        [](HDC dc, int, int, COLORREF c) {                                // scheduled + hotkey
            Clock(dc, 0, 0, 11, RGB(0, 0, 160));
            Key(dc, 5, 6, 11, 10, c);
        },
        [](HDC dc, int, int, COLORREF c) { Clock(dc, 1, 1, 14, c); },  // scheduled
    };
    // The events painter ignores its ink, the 0 here, and draws its own yellow.
    const std::vector<COLORREF> inks = {RGB(190, 190, 190), RGB(0, 0, 160), 0, RGB(0, 0, 160),
                                        RGB(200, 150, 0),  RGB(200, 150, 0), RGB(0, 0, 160)};
    return MakeList(16, 16, painters, inks);
}

// The shade falls from 80 at the top to 0 at y=110. At y=55 it is 40, giving RGB(0,20,40).
HBITMAP MakeAboutPicture() {
    const int w = 400, h = 250;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < h; ++y) {
        // Black from the middle down, where the box's labels stand on the form's black.
        const int shade = y < 110 ? 80 - y * 80 / 110 : 0;
        Fill(dc, RECT{0, y, w, y + 1}, RGB(0, shade / 2, shade));
    }
    // A weather vane: the program's sign.
    Line(dc, 90, 60, 90, 200, RGB(200, 200, 200), 3);
    Poly(dc, {{40, 80}, {140, 80}, {150, 90}, {140, 100}, {40, 100}, {55, 90}}, RGB(230, 180, 0), RGB(255, 255, 255));
    Ellipse(dc, 82, 82, 98, 98, RGB(255, 255, 255), RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    // A negative height asks for the character height in pixels, not the cell height.
    HFONT big = CreateFontA(-36, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                            "Arial");
    HGDIOBJ of = SelectObject(dc, big);
    // The counts passed are the lengths of the strings, 8 and 25.
    TextOutA(dc, 170, 50, "Taskvane", 8);
    SelectObject(dc, of);
    DeleteObject(big);
    HFONT small = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY,
                              0, "Arial");
    of = SelectObject(dc, small);
    TextOutA(dc, 172, 92, "Tasks that run themselves", 25);
    SelectObject(dc, of);
    DeleteObject(small);
    // The bitmap is deselected before the DC is deleted, so the caller gets it free to use.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

HBITMAP MakeArrowBitmap(bool up) {
    const int w = 16, h = 16;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The button-face colour is read when the bitmap is made; a later change of system colours
    // does not reach it.
    Fill(dc, RECT{0, 0, w, h}, GetSysColor(COLOR_BTNFACE));
    const COLORREF ink = RGB(0, 0, 128);
    if (up)
        Poly(dc, {{8, 2}, {14, 9}, {10, 9}, {10, 14}, {6, 14}, {6, 9}, {2, 9}}, ink, ink);
    else
        Poly(dc, {{8, 14}, {14, 7}, {10, 7}, {10, 2}, {6, 2}, {6, 7}, {2, 7}}, ink, ink);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

HBITMAP MakeWizardPicture(int w, int h) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Sky light at the top, the about box's dark blue at the foot.
    for (int y = 0; y < h; ++y) {
        // k runs from 0 at the top to 255 at the foot, taking the colour from RGB(70,110,170) to
        // RGB(0,20,80). When h is 1, k stays 0, which avoids a division by zero.
        const int k = h > 1 ? y * 255 / (h - 1) : 0;
        Fill(dc, RECT{0, y, w, y + 1}, RGB(70 - k * 70 / 255, 110 - k * 90 / 255, 170 - k * 90 / 255));
    }
    // The vane on its pole, the program's sign, in the upper third.
    const int cx = w / 2, top = h / 6, arm = std::max(10, w * 2 / 5);
    Line(dc, cx, top, cx, h - h / 5, RGB(210, 210, 210), 3);
    Poly(dc, {{cx - arm, top + 10}, {cx + arm - 8, top + 10}, {cx + arm, top + 18}, {cx + arm - 8, top + 26},
              {cx - arm, top + 26}, {cx - arm + 10, top + 18}},
         RGB(230, 180, 0), RGB(255, 255, 255));
    Ellipse(dc, cx - 7, top + 11, cx + 7, top + 25, RGB(255, 255, 255), RGB(255, 255, 255));
    // A crossbar at the pole's foot, half an arm to each side.
    Line(dc, cx - arm / 2, h - h / 5, cx + arm / 2, h - h / 5, RGB(210, 210, 210), 3);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}
