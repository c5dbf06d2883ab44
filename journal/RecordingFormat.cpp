#include "journal/RecordingFormat.h"

#include <algorithm>
#include <cstring>

namespace journal {

namespace {

void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

bool IsKeyKind(EventKind k) { return k == EventKind::KeyDown || k == EventKind::KeyUp; }

}  // namespace

JournalEvent KeyEvent(EventKind kind, uint16_t vk, uint16_t scan, bool extended, uint32_t delayMs) {
    JournalEvent e;
    e.Kind = kind;
    e.Vk = vk;
    e.Scan = scan;
    e.Extended = extended;
    e.DelayMs = delayMs;
    return e;
}

JournalEvent MouseEvent(EventKind kind, uint16_t x, uint16_t y, int16_t data, uint32_t delayMs) {
    JournalEvent e;
    e.Kind = kind;
    e.X = x;
    e.Y = y;
    e.Data = data;
    e.DelayMs = delayMs;
    return e;
}

bool IsValidEvent(const JournalEvent& e) {
    if (e.DelayMs > MaxDelayMs) return false;
    switch (e.Kind) {
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            return e.Vk >= 1 && e.Vk <= 254 && e.X == 0 && e.Y == 0 && e.Data == 0;
        case EventKind::MouseMove:
            return !e.Extended && e.Vk == 0 && e.Scan == 0 && e.Data == 0;
        case EventKind::ButtonDown:
        case EventKind::ButtonUp:
            return !e.Extended && e.Vk == 0 && e.Scan == 0 && e.Data >= ButtonLeft && e.Data <= ButtonX2;
        case EventKind::Wheel:
        case EventKind::HWheel:
            return !e.Extended && e.Vk == 0 && e.Scan == 0;
    }
    return false;
}

const char* DecodeErrorText(DecodeError e) {
    switch (e) {
        case DecodeError::None: return "no error";
        case DecodeError::TooShort: return "file too short for a recording";
        case DecodeError::BadMagic: return "not a recording file";
        case DecodeError::BadVersion: return "recording of an unknown version";
        case DecodeError::BadReserved: return "damaged recording header";
        case DecodeError::TooManyEvents: return "recording too large";
        case DecodeError::Truncated: return "recording cut short";
        case DecodeError::TrailingBytes: return "bytes after the end of the recording";
        case DecodeError::BadChecksum: return "damaged recording (checksum)";
        case DecodeError::BadRecord: return "damaged recording (invalid event)";
    }
    return "unknown error";
}

bool EncodeRecording(const std::vector<JournalEvent>& events, std::string& out) {
    if (events.size() > MaxEvents) return false;
    std::string records;
    records.reserve(events.size() * RecordSize);
    for (const JournalEvent& e : events) {
        if (!IsValidEvent(e)) return false;
        Put32(records, e.DelayMs);
        records.push_back(static_cast<char>(e.Kind));
        records.push_back(static_cast<char>(e.Extended ? 1 : 0));
        if (IsKeyKind(e.Kind)) {
            Put16(records, e.Vk);
            Put16(records, e.Scan);
        } else {
            Put16(records, e.X);
            Put16(records, e.Y);
        }
        Put16(records, static_cast<uint16_t>(e.Data));
    }
    std::string file(Magic, sizeof Magic);
    Put16(file, FormatVersion);
    Put16(file, 0);
    Put32(file, static_cast<uint32_t>(events.size()));
    Put32(file, Crc32(records.data(), records.size()));
    file += records;
    out.swap(file);
    return true;
}

DecodeError DecodeRecording(const std::string& bytes, std::vector<JournalEvent>& out) {
    if (bytes.size() < HeaderSize) return DecodeError::TooShort;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(p, Magic, sizeof Magic) != 0) return DecodeError::BadMagic;
    if (Get16(p + 4) != FormatVersion) return DecodeError::BadVersion;
    if (Get16(p + 6) != 0) return DecodeError::BadReserved;
    const uint32_t count = Get32(p + 8);
    if (count > MaxEvents) return DecodeError::TooManyEvents;
    // count is bounded, so this cannot overflow even with a 32-bit size_t.
    const size_t expected = HeaderSize + RecordSize * count;
    if (bytes.size() < expected) return DecodeError::Truncated;
    if (bytes.size() > expected) return DecodeError::TrailingBytes;
    if (Crc32(p + HeaderSize, RecordSize * count) != Get32(p + 12)) return DecodeError::BadChecksum;

    std::vector<JournalEvent> events;
    events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* r = p + HeaderSize + RecordSize * i;
        const uint8_t kind = r[4];
        const uint8_t flags = r[5];
        if (kind < static_cast<uint8_t>(EventKind::KeyDown) || kind > static_cast<uint8_t>(EventKind::HWheel))
            return DecodeError::BadRecord;
        if (flags & ~1u) return DecodeError::BadRecord;
        JournalEvent e;
        e.DelayMs = Get32(r);
        e.Kind = static_cast<EventKind>(kind);
        e.Extended = (flags & 1) != 0;
        if (IsKeyKind(e.Kind)) {
            e.Vk = Get16(r + 6);
            e.Scan = Get16(r + 8);
        } else {
            e.X = Get16(r + 6);
            e.Y = Get16(r + 8);
        }
        e.Data = static_cast<int16_t>(Get16(r + 10));
        if (!IsValidEvent(e)) return DecodeError::BadRecord;
        events.push_back(e);
    }
    out.swap(events);
    return DecodeError::None;
}

uint32_t Crc32(const void* data, size_t size) {
    static const struct Table {
        uint32_t v[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                v[n] = c;
            }
        }
    } table;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint16_t NormaliseCoordinate(int pixel, int origin, int extent) {
    if (extent <= 1) return 0;
    const long long offset = std::min<long long>(std::max<long long>(0, static_cast<long long>(pixel) - origin), extent - 1);
    // Smallest value whose value * extent / 65536 reaches offset.
    const long long v = (offset * 65536 + extent - 1) / extent;
    return static_cast<uint16_t>(std::min<long long>(v, 65535));
}

int PixelFromNormalised(uint16_t value, int origin, int extent) {
    if (extent <= 0) return origin;
    return origin + static_cast<int>(static_cast<long long>(value) * extent / 65536);
}

std::vector<JournalEvent> ReleasesForHeld(const std::vector<JournalEvent>& events) {
    // The state after the events: which keys and buttons are pressed, in the order pressed.
    std::vector<JournalEvent> heldKeys;
    std::vector<int16_t> heldButtons;
    uint16_t x = 0, y = 0;
    for (const JournalEvent& e : events) {
        switch (e.Kind) {
            case EventKind::KeyDown:
            case EventKind::KeyUp: {
                auto it = std::find_if(heldKeys.begin(), heldKeys.end(),
                                       [&](const JournalEvent& h) { return h.Vk == e.Vk; });
                if (it != heldKeys.end()) heldKeys.erase(it);
                if (e.Kind == EventKind::KeyDown) heldKeys.push_back(e);
                break;
            }
            case EventKind::ButtonDown:
            case EventKind::ButtonUp: {
                heldButtons.erase(std::remove(heldButtons.begin(), heldButtons.end(), e.Data), heldButtons.end());
                if (e.Kind == EventKind::ButtonDown) heldButtons.push_back(e.Data);
                x = e.X;
                y = e.Y;
                break;
            }
            default:
                x = e.X;
                y = e.Y;
                break;
        }
    }
    std::vector<JournalEvent> releases;
    for (const JournalEvent& k : heldKeys)
        releases.push_back(KeyEvent(EventKind::KeyUp, k.Vk, k.Scan, k.Extended));
    for (int16_t b : heldButtons) releases.push_back(MouseEvent(EventKind::ButtonUp, x, y, b));
    return releases;
}

}  // namespace journal
