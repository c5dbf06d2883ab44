// Screenshots of forms for a person to look at: each test of a form saves what the user sees
// as a PNG file under the build folder (TV_SCREENSHOT_DIR, a Unix path).
#pragma once

#include <windows.h>

#include <string>

// Brings the window to the front, lets it paint, and saves its outer rectangle from the
// screen as <TV_SCREENSHOT_DIR>/<name>.png. False when the picture could not be taken or
// written.
bool SaveScreenshot(HWND window, const std::string& name);

// The Windows path of a file in the screenshot folder.
std::string ScreenshotPath(const std::string& name);
