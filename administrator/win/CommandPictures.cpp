// The step commands' pictures: a pictogram per command, drawn on a 16-unit grid at the size
// asked for (16 pixels for the lists, 32 for the dialog's corner and the builder's band). Each
// is a thing the command works on (a window, a page, a folder, the FTP server, a letter) with,
// where commands share the thing, a small sign of what is done to it in the lower right.
#include "administrator/Pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

const COLORREF None = CLR_INVALID;
const COLORREF Ink = RGB(48, 48, 48), Paper = RGB(255, 255, 255), Grey = RGB(150, 150, 150),
               Blue = RGB(44, 94, 180), LightBlue = RGB(150, 190, 235), Green = RGB(40, 150, 50),
               Red = RGB(200, 40, 40), Yellow = RGB(242, 200, 70), Brown = RGB(150, 105, 30),
               Orange = RGB(230, 130, 20), Steel = RGB(120, 130, 145);

// Drawing on the 16-unit grid, scaled to the picture's size.
class Canvas {
public:
    Canvas(HDC dc, int size) : dc_(dc), k_(size / 16.0) {}

    void Poly(std::initializer_list<std::pair<double, double>> pts, COLORREF fill, COLORREF edge = Ink) const {
        std::vector<POINT> p;
        for (const auto& pt : pts) p.push_back(POINT{X(pt.first), X(pt.second)});
        With(fill, edge, 1, [&] { Polygon(dc_, p.data(), static_cast<int>(p.size())); });
    }
    void Rect(double l, double t, double r, double b, COLORREF fill, COLORREF edge = Ink) const {
        With(fill, edge, 1, [&] { Rectangle(dc_, X(l), X(t), X(r), X(b)); });
    }
    void Oval(double l, double t, double r, double b, COLORREF fill, COLORREF edge = Ink) const {
        With(fill, edge, 1, [&] { Ellipse(dc_, X(l), X(t), X(r), X(b)); });
    }
    void Line(double x1, double y1, double x2, double y2, COLORREF c, double width = 1) const {
        With(None, c, width, [&] {
            MoveToEx(dc_, X(x1), X(y1), nullptr);
            LineTo(dc_, X(x2), X(y2));
        });
    }
    // An arc of the ellipse in (l, t, r, b), counter-clockwise from the ray to (x1, y1) to the
    // ray to (x2, y2).
    void Arc(double l, double t, double r, double b, double x1, double y1, double x2, double y2, COLORREF c,
             double width) const {
        With(None, c, width, [&] { ::Arc(dc_, X(l), X(t), X(r), X(b), X(x1), X(y1), X(x2), X(y2)); });
    }

private:
    int X(double v) const { return static_cast<int>(std::lround(v * k_)); }
    void With(COLORREF fill, COLORREF edge, double width, const std::function<void()>& draw) const {
        HBRUSH b = fill == None ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(fill);
        const int w = std::max(1, static_cast<int>(std::lround(width * k_)));
        HPEN p = edge == None ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, w, edge);
        HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, p);
        draw();
        SelectObject(dc_, ob);
        SelectObject(dc_, op);
        if (fill != None) DeleteObject(b);
        if (edge != None) DeleteObject(p);
    }
    HDC dc_;
    double k_;
};

// ---- the things

void Window(const Canvas& c, double l, double t, double r, double b, COLORREF title = Blue) {
    c.Rect(l, t, r, b, Paper);
    c.Rect(l, t, r, t + 3.5, title);
}

void Page(const Canvas& c, double l, double t, double r, double b, bool lines = true) {
    c.Poly({{l, t}, {r - 3, t}, {r, t + 3}, {r, b}, {l, b}}, Paper);
    c.Poly({{r - 3, t}, {r - 3, t + 3}, {r, t + 3}}, RGB(220, 220, 220));
    if (lines)
        for (double y = t + 5; y < b - 1; y += 2) c.Line(l + 2, y, r - 2, y, Grey);
}

void Folder(const Canvas& c, double l, double t, double r, double b) {
    c.Poly({{l, t + 1}, {l + 5, t + 1}, {l + 6, t + 2.5}, {r, t + 2.5}, {r, b}, {l, b}}, Yellow, Brown);
    c.Line(l, t + 4, r, t + 4, Brown);
}

void Server(const Canvas& c, double l, double t, double r, double b) {
    c.Rect(l, t, r, b, Steel, Ink);
    for (double y = t + 2; y < b - 1; y += 3) {
        c.Line(l + 1.5, y, r - 3, y, RGB(60, 70, 80));
        c.Rect(r - 2.2, y - 0.6, r - 1.2, y + 0.6, RGB(120, 230, 120), None);
    }
}

void Envelope(const Canvas& c, double l, double t, double r, double b) {
    c.Rect(l, t, r, b, Paper);
    c.Line(l, t, (l + r) / 2, (t + b) / 2 + 1, Ink);
    c.Line((l + r) / 2, (t + b) / 2 + 1, r - 0.5, t, Ink);
}

void Monitor(const Canvas& c) {
    c.Rect(1, 2, 15, 12, RGB(210, 210, 210));
    c.Rect(2.5, 3.5, 13.5, 10.5, Blue, None);
    c.Poly({{6, 12}, {10, 12}, {11, 15}, {5, 15}}, Grey);
}

void Globe(const Canvas& c, double l, double t, double r, double b) {
    c.Oval(l, t, r, b, LightBlue, Blue);
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    c.Oval(cx - (r - l) / 5, t, cx + (r - l) / 5, b, None, Blue);
    c.Line(l, cy, r, cy, Blue);
}

// ---- the signs of what is done

void Arrow(const Canvas& c, double x, double y, double s, int dx, int dy, COLORREF colour = Green) {
    // A filled arrow in the square (x, y, x + s, y + s), pointing along (dx, dy).
    const double m = s / 2, q = s / 4;
    auto at = [&](double u, double v) {  // u along the arrow, v across it, both from the centre
        return std::make_pair(x + m + u * dx - v * dy, y + m + u * dy + v * dx);
    };
    c.Poly({at(m, 0), at(0, m), at(0, q / 1.5), at(-m, q / 1.5), at(-m, -q / 1.5), at(0, -q / 1.5), at(0, -m)}, colour,
           RGB(20, 80, 20));
}

void Cross(const Canvas& c, double x, double y, double s) {
    c.Line(x, y, x + s, y + s, Red, 2);
    c.Line(x + s, y, x, y + s, Red, 2);
}

void Plus(const Canvas& c, double x, double y, double s) {
    c.Line(x + s / 2, y, x + s / 2, y + s, Green, 2);
    c.Line(x, y + s / 2, x + s, y + s / 2, Green, 2);
}

void Minus(const Canvas& c, double x, double y, double s) { c.Line(x, y + s / 2, x + s, y + s / 2, Red, 2); }

// A pencil and a key, k times their plain size (8 and 9 units).
void Pencil(const Canvas& c, double x, double y, double k = 1) {
    c.Poly({{x + 6 * k, y}, {x + 8 * k, y + 2 * k}, {x + 2 * k, y + 8 * k}, {x, y + 8 * k}, {x, y + 6 * k}}, Orange);
}

void Magnifier(const Canvas& c, double x, double y) {
    c.Line(x + 5, y + 5, x + 8, y + 8, Ink, 2);
    c.Oval(x, y, x + 6, y + 6, Paper, Ink);
}

void Key(const Canvas& c, double x, double y, double k = 1) {
    c.Oval(x, y, x + 4 * k, y + 4 * k, Yellow, Brown);
    c.Line(x + 4 * k, y + 2 * k, x + 9 * k, y + 2 * k, Brown, 1.5 * k);
    c.Line(x + 8 * k, y + 2 * k, x + 8 * k, y + 4 * k, Brown, 1.5 * k);
}

// A waste bin: its lid and a body with ribs.
void Bin(const Canvas& c, double l, double t, double r, double b) {
    c.Rect(l - 0.5, t, r + 0.5, t + 2, Grey);
    c.Poly({{l, t + 2}, {r, t + 2}, {r - 1, b}, {l + 1, b}}, RGB(225, 225, 225));
    for (double x = l + 2; x < r - 1; x += 2) c.Line(x, t + 4, x, b - 1.5, Red, 1);
}

// Two arrows round a circle: repeating.
void Loop(const Canvas& c, double l, double t, double r, double b, COLORREF colour) {
    c.Arc(l, t, r, b, r, t, l, (t + b) / 2, colour, 2);
    c.Arc(l, t, r, b, l, b, r, (t + b) / 2, colour, 2);
    c.Poly({{r - 3, t - 0.5}, {r + 1, t + 1.5}, {r - 2, t + 4}}, colour, None);
    c.Poly({{l + 3, b + 0.5}, {l - 1, b - 1.5}, {l + 2, b - 4}}, colour, None);
}

void Power(const Canvas& c, COLORREF colour) {
    c.Arc(3, 3, 13, 13, 6, 3, 10, 3, colour, 2);
    c.Line(8, 1.5, 8, 8, colour, 2);
}

// ---- one painter per command picture

using Painter = std::function<void(const Canvas&)>;

void FtpServer(const Canvas& c) { Server(c, 0.5, 1, 6, 15); }

const std::vector<std::pair<int, Painter>>& Painters() {
    static const std::vector<std::pair<int, Painter>> painters = {
        // General
        {80, [](const Canvas& c) {  // the group: a star
             c.Poly({{8, 0.5}, {10, 5.5}, {15.5, 6}, {11.5, 9.5}, {12.5, 15}, {8, 12}, {3.5, 15}, {4.5, 9.5}, {0.5, 6},
                     {6, 5.5}},
                    Yellow, Brown);
         }},
        {56, [](const Canvas& c) {  // start a program
             Window(c, 0.5, 1.5, 13.5, 12.5);
             Arrow(c, 7, 7, 9, 1, 0);
         }},
        {57, [](const Canvas& c) {  // open a document
             Page(c, 4, 0.5, 13, 11);
             c.Poly({{0.5, 6}, {5, 6}, {6, 7.5}, {13, 7.5}, {13, 15}, {0.5, 15}}, Yellow, Brown);
             c.Poly({{3, 9.5}, {15.5, 9.5}, {13, 15}, {0.5, 15}}, RGB(250, 220, 120), Brown);
         }},
        {58, [](const Canvas& c) {  // send keystrokes: a keyboard
             c.Rect(0.5, 4, 15.5, 13, RGB(225, 225, 225));
             for (double y : {5.5, 8.0})
                 for (double x = 2; x < 14; x += 2.5) c.Rect(x, y, x + 1.6, y + 1.6, Paper, Grey);
             c.Rect(4, 10.5, 12, 11.8, Paper, Grey);
         }},
        {59, [](const Canvas& c) {  // print: a printer
             Page(c, 4, 0.5, 12, 7, false);
             c.Rect(1, 6, 15, 12, RGB(200, 200, 200));
             Page(c, 4, 10, 12, 15.5, false);
             c.Rect(12, 7.5, 13.5, 8.5, Green, None);
         }},
        {33, [](const Canvas& c) {  // message: a box with an i
             Window(c, 0.5, 1.5, 15.5, 14);
             c.Oval(6.5, 5.5, 9.5, 8, Blue, None);
             c.Rect(7, 8.8, 9, 12.5, Blue, None);
         }},
        {14, [](const Canvas& c) {  // reminder: a bell
             c.Poly({{8, 1}, {11, 3}, {12, 9}, {14, 12}, {2, 12}, {4, 9}, {5, 3}}, Yellow, Brown);
             c.Oval(6.5, 12, 9.5, 15, Brown, None);
         }},
        {60, [](const Canvas& c) {  // a sound: a speaker and its waves
             c.Poly({{1, 6}, {4, 6}, {8, 2}, {8, 14}, {4, 10}, {1, 10}}, Steel);
             c.Arc(6, 5, 11, 11, 9, 13, 9, 3, Blue, 1.2);
             c.Arc(5, 2, 14, 14, 10, 15, 10, 1, Blue, 1.2);
         }},
        {61, [](const Canvas& c) {  // DDE: one program talking to another
             Window(c, 0.5, 0.5, 9, 7.5);
             Window(c, 7, 8.5, 15.5, 15.5, Green);
             c.Line(3.5, 8, 3.5, 12, Orange, 1.5);
             Arrow(c, 2.5, 9.5, 5, 1, 0, Orange);
         }},
        {62, [](const Canvas& c) {  // comment: a note
             c.Poly({{1.5, 1.5}, {14.5, 1.5}, {14.5, 10.5}, {10.5, 14.5}, {1.5, 14.5}}, RGB(255, 240, 140), Brown);
             c.Poly({{10.5, 14.5}, {10.5, 10.5}, {14.5, 10.5}}, RGB(230, 200, 90), Brown);
             for (double y : {5.0, 8.0}) c.Line(4, y, 12, y, Brown);
         }},
        // Window
        {28, [](const Canvas& c) { Window(c, 0.5, 1.5, 15.5, 14.5); }},
        {18, [](const Canvas& c) {  // focus: a window brought forward
             Window(c, 0.5, 0.5, 10, 8, Grey);
             Window(c, 4, 5, 15.5, 15);
         }},
        {32, [](const Canvas& c) {  // maximize
             Window(c, 0.5, 0.5, 15.5, 15.5);
             Arrow(c, 5, 5.5, 8, 0, -1, Blue);
         }},
        {34, [](const Canvas& c) {  // minimize
             Window(c, 0.5, 0.5, 15.5, 15.5);
             c.Rect(4, 11, 12, 13, Blue, None);
         }},
        {38, [](const Canvas& c) {  // restore: two windows over one another
             Window(c, 4.5, 0.5, 15.5, 10);
             Window(c, 0.5, 5.5, 11.5, 15);
         }},
        {27, [](const Canvas& c) {  // focus the window containing a text
             Window(c, 0.5, 0.5, 13, 11);
             c.Line(2.5, 6, 9, 6, Grey);
             c.Line(2.5, 8.5, 7, 8.5, Grey);
             Magnifier(c, 7.5, 7.5);
         }},
        {19, [](const Canvas& c) {  // close
             Window(c, 0.5, 0.5, 12, 11);
             Cross(c, 9, 9, 6);
         }},
        {30, [](const Canvas& c) {  // hide
             c.Rect(0.5, 1.5, 13, 12, None, Grey);
             c.Rect(0.5, 1.5, 13, 4.5, RGB(200, 200, 200), Grey);
             Minus(c, 9, 9, 6.5);
         }},
        {44, [](const Canvas& c) {  // unhide
             Window(c, 0.5, 1.5, 13, 12);
             Plus(c, 9, 9, 6.5);
         }},
        // Internet, FTP, mail, dial-up
        {53, [](const Canvas& c) { Globe(c, 0.5, 0.5, 15.5, 15.5); }},
        {74, [](const Canvas& c) { Server(c, 3, 0.5, 13, 15.5); }},
        // The FTP commands share the server, drawn as a narrow tower on the left, so that the
        // sign of what each does fills the rest of the square and reads at 16 pixels.
        {71, [](const Canvas& c) {  // FTP quick send: up to the server
             FtpServer(c);
             Arrow(c, 6, 1, 10, 0, -1);
         }},
        {70, [](const Canvas& c) {  // FTP quick retrieve: down from the server
             FtpServer(c);
             Arrow(c, 6, 5, 10, 0, 1, Blue);
         }},
        {63, [](const Canvas& c) {  // FTP upload of files: a page going up
             FtpServer(c);
             Page(c, 8.5, 8, 15.5, 15.5, false);
             Arrow(c, 7, 0, 8, 0, -1);
         }},
        {66, [](const Canvas& c) {  // FTP download of files: a page coming down
             FtpServer(c);
             Page(c, 8.5, 8, 15.5, 15.5, false);
             Arrow(c, 7, 0, 8, 0, 1, Blue);
         }},
        {67, [](const Canvas& c) {  // FTP login: a key
             FtpServer(c);
             Key(c, 6.5, 5, 1.0);
         }},
        {68, [](const Canvas& c) {  // FTP logout: out of the server
             FtpServer(c);
             Arrow(c, 6.5, 3, 9.5, 1, 0, Red);
         }},
        {73, [](const Canvas& c) {  // FTP rename: a pencil
             FtpServer(c);
             Pencil(c, 7, 3, 1.1);
         }},
        {65, [](const Canvas& c) {  // FTP delete: a waste bin
             FtpServer(c);
             Bin(c, 7.5, 2, 15.5, 15.5);
         }},
        {69, [](const Canvas& c) {  // FTP make a directory: a folder and a plus
             FtpServer(c);
             Folder(c, 6.5, 1, 15.5, 9);
             Plus(c, 9, 9.5, 6);
         }},
        {72, [](const Canvas& c) {  // FTP remove a directory: a folder and a cross
             FtpServer(c);
             Folder(c, 6.5, 1, 15.5, 9);
             Cross(c, 9, 9.5, 6);
         }},
        {64, [](const Canvas& c) {  // FTP change directory: into a folder
             FtpServer(c);
             Folder(c, 7.5, 6, 15.5, 15);
             Arrow(c, 6.5, 0, 7, 1, 1, Green);
         }},
        {29, [](const Canvas& c) {  // FTP list a directory: a page of lines
             FtpServer(c);
             Page(c, 7, 1, 15.5, 15.5);
         }},
        {26, [](const Canvas& c) {  // send a mail
             Envelope(c, 0.5, 2.5, 13, 11.5);
             Arrow(c, 8, 8, 8, 1, 0);
         }},
        {55, [](const Canvas& c) {  // check for mail
             Envelope(c, 0.5, 2.5, 13, 11.5);
             Magnifier(c, 7.5, 7.5);
         }},
        {10, [](const Canvas& c) {
             Envelope(c, 0.5, 2.5, 13, 11.5);
             Magnifier(c, 7.5, 7.5);
         }},
        {21, [](const Canvas& c) {  // dial-up: a telephone
             c.Poly({{3, 8}, {13, 8}, {15, 15}, {1, 15}}, Steel);
             c.Rect(0.5, 3, 15.5, 6, Ink, None);
             c.Rect(0.5, 3, 3.5, 8, Ink, None);
             c.Rect(12.5, 3, 15.5, 8, Ink, None);
             c.Oval(5.5, 9.5, 10.5, 14, RGB(210, 210, 210));
         }},
        // System
        {75, [](const Canvas& c) { Monitor(c); }},
        {9, [](const Canvas& c) {  // log on or off
             Monitor(c);
             Key(c, 4, 5);
         }},
        {79, [](const Canvas& c) {  // reboot
             Monitor(c);
             Loop(c, 4.5, 4, 11.5, 10, Paper);
         }},
        {77, [](const Canvas& c) { Power(c, Red); }},  // shut down
        {78, [](const Canvas& c) {                     // quit the launcher: its vane, crossed out
             c.Line(6, 3, 6, 15, Grey, 1.5);
             c.Poly({{1, 3}, {10, 3}, {12, 5}, {10, 7}, {1, 7}, {2.5, 5}}, Yellow, Brown);
             Cross(c, 9, 9, 6);
         }},
        {76, [](const Canvas& c) {  // log out: out of the door
             c.Rect(1, 1, 9, 15.5, RGB(180, 130, 70), Brown);
             c.Oval(6.5, 8, 8, 9.5, Yellow, None);
             Arrow(c, 8, 5, 8, 1, 0);
         }},
        // Files
        {17, [](const Canvas& c) { Folder(c, 0.5, 2, 15.5, 14); }},
        {22, [](const Canvas& c) {  // copy
             Page(c, 0.5, 0.5, 10, 11);
             Page(c, 6, 5, 15.5, 15.5);
         }},
        {35, [](const Canvas& c) {  // move
             Page(c, 0.5, 0.5, 10, 13);
             Arrow(c, 7, 7, 9, 1, 0);
         }},
        {37, [](const Canvas& c) {  // rename
             Page(c, 0.5, 0.5, 11, 15);
             Pencil(c, 7.5, 7.5);
         }},
        {25, [](const Canvas& c) {  // delete
             Page(c, 0.5, 0.5, 11, 14);
             Cross(c, 9, 9, 6);
         }},
        {23, [](const Canvas& c) {  // make a directory
             Folder(c, 0.5, 1, 13, 12);
             Plus(c, 9.5, 9.5, 6);
         }},
        {81, [](const Canvas& c) {  // remove a directory
             Folder(c, 0.5, 1, 13, 12);
             Minus(c, 9, 9.5, 6.5);
         }},
        {46, [](const Canvas& c) {  // change directory
             Folder(c, 0.5, 1, 13, 12);
             Arrow(c, 8, 8, 8, 1, 0);
         }},
        // Scripts, recording, flow
        {43, [](const Canvas& c) {  // the group: a script page
             Page(c, 2, 0.5, 14, 15.5, false);
             c.Line(7, 5, 4.5, 8, Blue, 1.5);
             c.Line(4.5, 8, 7, 11, Blue, 1.5);
             c.Line(9, 5, 11.5, 8, Blue, 1.5);
             c.Line(11.5, 8, 9, 11, Blue, 1.5);
         }},
        {42, [](const Canvas& c) {  // run a script
             Page(c, 0.5, 0.5, 12, 15, false);
             c.Line(5, 4, 2.5, 7, Blue, 1.5);
             c.Line(2.5, 7, 5, 10, Blue, 1.5);
             c.Line(7, 4, 9.5, 7, Blue, 1.5);
             c.Line(9.5, 7, 7, 10, Blue, 1.5);
             Arrow(c, 8, 8, 8, 1, 0);
         }},
        {5, [](const Canvas& c) {  // record
             c.Oval(1, 1, 15, 15, RGB(240, 240, 240), Grey);
             c.Oval(4, 4, 12, 12, Red, RGB(140, 20, 20));
         }},
        {51, [](const Canvas& c) {
             c.Oval(1, 1, 15, 15, RGB(240, 240, 240), Grey);
             c.Oval(4, 4, 12, 12, Red, RGB(140, 20, 20));
         }},
        {52, [](const Canvas& c) {  // the group: a fork in the way
             c.Line(8, 15, 8, 8, Blue, 2);
             c.Line(8, 8, 3, 3, Blue, 2);
             c.Line(8, 8, 13, 3, Blue, 2);
             c.Poly({{1, 1}, {5.5, 1.5}, {1.5, 5.5}}, Blue, None);
             c.Poly({{15, 1}, {10.5, 1.5}, {14.5, 5.5}}, Blue, None);
         }},
        {47, [](const Canvas& c) {  // pause
             c.Rect(3, 2, 6.5, 14, Blue, RGB(20, 50, 110));
             c.Rect(9.5, 2, 13, 14, Blue, RGB(20, 50, 110));
         }},
        {49, [](const Canvas& c) {  // wait for a window: an hourglass
             c.Rect(2, 0.5, 14, 2, Brown, None);
             c.Rect(2, 14, 14, 15.5, Brown, None);
             c.Poly({{3, 2}, {13, 2}, {8.6, 8}, {13, 14}, {3, 14}, {7.4, 8}}, Paper);
             c.Poly({{5, 4}, {11, 4}, {8, 7.5}}, Yellow, None);
             c.Poly({{8, 10}, {12, 13.5}, {4, 13.5}}, Yellow, None);
         }},
        {50, [](const Canvas& c) { Loop(c, 2, 2, 14, 14, Green); }},  // loop
        {48, [](const Canvas& c) {                                     // a line of no known kind
             Page(c, 2.5, 0.5, 13.5, 15.5);
         }},
    };
    return painters;
}

}  // namespace

HIMAGELIST MakeCommandImages(int size) {
    return MakeImageList(size, size, CommandImageCount, [size](HDC dc, int index) {
        const Canvas canvas(dc, size);
        for (const auto& p : Painters())
            if (p.first == index) p.second(canvas);
    });
}

bool CommandImageDrawn(int index) {
    for (const auto& p : Painters())
        if (p.first == index) return true;
    return false;
}
