/*
 * Captures a window's pixels from the screen and writes them as a PNG file into the screenshot
 * folder. CaptureScreen copies the visible part of the window into a 32-bit top-down bitmap.
 * SavePixels splits each pixel into red, green and blue bytes and hands them to EncodePng, which
 * builds the signature, the IHDR, IDAT and IEND chunks and a zlib stream of stored blocks.
 * SaveScreenshot first raises and repaints the window so what is copied is current.
 */
#include "Screenshot.h"
#include "WinPath.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    // The table is filled on the first call and reused afterwards; the sum is inverted before and
    // after, so a running crc can be passed in to continue it.
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    // Big-endian, as PNG stores every number: 0x0102 gives the bytes 0, 0, 1, 2.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The checksum covers the type and the data, not the length.
    Put32(out, Crc32(body.data(), body.size()));
}

// An RGB picture as PNG, its data in stored (uncompressed) deflate blocks: simple and exact.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgbRows) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, static_cast<uint32_t>(width));
    Put32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    Chunk(png, "IHDR", ihdr);
    std::vector<uint8_t> raw;
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        // Each row is a filter byte of zero and then width * 3 bytes: a 100-pixel row takes 301
        // bytes.
        raw.insert(raw.end(), rgbRows.begin() + static_cast<long>(y * stride),
                   rgbRows.begin() + static_cast<long>((y + 1) * stride));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size() || raw.empty();) {
        // A stored block holds at most 65535 bytes: 300 x 300 pixels give 270300 raw bytes, so
        // four full blocks and one of 8160. An empty picture still gets one empty final block.
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length is little-endian, followed by its one's complement, as stored deflate blocks
        // require.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
        if (raw.empty()) break;
    }
    // The zlib stream ends with the Adler-32 sum of the raw bytes, written big-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    // At least one pass, sleeping in 10 ms steps between passes.
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

}  // namespace

std::string ScreenshotPath(const std::string& name) {
    const std::string dir = WinPath(TV_SCREENSHOT_DIR);
    // Fails when the folder already exists, which makes no difference here.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\" + name + ".png";
}

ScreenPixels CaptureScreen(HWND window, bool clientOnly) {
    ScreenPixels shot;
    if (!IsWindow(window)) return shot;
    RECT r;
    if (clientOnly) {
        GetClientRect(window, &r);
        // The client rectangle starts at 0, 0; mapping its two corners gives screen coordinates,
        // as GetWindowRect already does.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    } else {
        GetWindowRect(window, &r);
    }
    // What is on the screen: a maximised window's frame lies outside it, and a copy that
    // reaches past the screen's edge comes back black under Wine.
    const RECT screenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                          GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                          GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    IntersectRect(&r, &r, &screenRect);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return shot;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes row 0 the top one, the order PNG rows are written in.
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    const auto* px = static_cast<const uint32_t*>(bits);
    shot.Width = w;
    shot.Height = h;
    shot.Pixels.resize(static_cast<size_t>(w) * h);
    // Each 32-bit pixel reads as 0x00RRGGBB on a little-endian machine; the mask drops the top
    // byte.
    for (size_t i = 0; i < shot.Pixels.size(); ++i) shot.Pixels[i] = px[i] & 0xFFFFFFu;
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return shot;
}

bool SavePixels(const ScreenPixels& shot, const std::string& name) {
    if (shot.Width <= 0 || shot.Height <= 0) return false;
    std::vector<uint8_t> rgb(shot.Pixels.size() * 3);
    for (size_t i = 0; i < shot.Pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(shot.Pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(shot.Pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(shot.Pixels[i]);
    }
    const std::vector<uint8_t> png = EncodePng(shot.Width, shot.Height, rgb);
    FILE* f = std::fopen(ScreenshotPath(name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

bool SaveScreenshot(HWND window, const std::string& name) {
    if (!IsWindow(window)) return false;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // The window is brought to the top and repainted, frame and children included, then given 300
    // ms of message handling so the paint is on the screen before the copy.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(300);
    return SavePixels(CaptureScreen(window, false), name);
}
