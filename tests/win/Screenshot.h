// Screenshots of forms for a person to look at: each test of a form saves what the user sees
// as a PNG file under the build folder (TV_SCREENSHOT_DIR, a Unix path).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Brings the window to the front, lets it paint, and saves its outer rectangle from the
// screen as <TV_SCREENSHOT_DIR>/<name>.png. False when the picture could not be taken or
// written.
bool SaveScreenshot(HWND window, const std::string& name);

// The Windows path of a file in the screenshot folder.
std::string ScreenshotPath(const std::string& name);

// What the screen shows of a window as it stands, nothing repainted first (a fault of painting
// stays in the picture): its outer rectangle, or only its client area. Pixels are 0xRRGGBB,
// row by row from the top; empty when nothing could be taken.
struct ScreenPixels {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
};
ScreenPixels CaptureScreen(HWND window, bool clientOnly);
// Saves the picture as <TV_SCREENSHOT_DIR>/<name>.png.
bool SavePixels(const ScreenPixels& shot, const std::string& name);
