// The administrator's pictures, drawn at start: the tool bar's buttons, the task list's icons
// and the about box's picture. Drawn rather than stored, so that the program needs no picture
// files beside it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>

// An image list of count pictures w by h, each painted by paint(dc, index) on a transparent
// ground.
HIMAGELIST MakeImageList(int w, int h, int count, const std::function<void(HDC dc, int index)>& paint);

enum class TPictureState { Normal, Hot, Disabled };

// The tool bar's pictures, 25 by 26: New, Properties, Run, Delete, Stop, then View Log, Pause
// and Resume (indexes 5 to 7).
HIMAGELIST MakeToolBarImages(TPictureState state);
constexpr int AppImageBase = 5;
// The task list's icons, 16 by 16, in the order of administrator/AdminRules.h.
HIMAGELIST MakeTaskIcons();
// The step commands' pictures, size by size pixels, at the indexes the step builder and the
// step parameter dialog use (0 to 81): a pictogram of each command (CommandPictures.cpp).
HIMAGELIST MakeCommandImages(int size);
constexpr int CommandImageCount = 82;
// Whether the picture at an index shows something (the indexes no command uses stay empty).
bool CommandImageDrawn(int index);
// The step builder's up and down arrows, 16 by 16 on the button face.
HBITMAP MakeArrowBitmap(bool up);
// The about box's picture, 400 by 250; dark on the right, where the version is written.
HBITMAP MakeAboutPicture();
// The new-task wizard's picture down its left side, w by h: a dark sky with the vane.
HBITMAP MakeWizardPicture(int w, int h);
