// Direct registry access for the tests, so that what the code under test stored is checked
// with calls it does not share.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

// What ReadRaw found under HKEY_CURRENT_USER: found is false when the key or value is missing or
// cannot be read, and data holds the stored bytes as they are.
struct RawValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::string data;

    DWORD Dword() const {
        DWORD v = 0;
        // Zero unless exactly four bytes were stored, so a value of another size never reads as a
        // number.
        if (data.size() == sizeof v) memcpy(&v, data.data(), sizeof v);
        return v;
    }
    // The text of a REG_SZ without its terminating NUL.
    std::string Text() const { return std::string(data.c_str()); }
};

inline RawValue ReadRaw(const std::string& keyPath, const std::string& name) {
    RawValue v;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    // The first query only learns the size; the second reads into a buffer of that size, which is
    // then cut to the size actually returned.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.assign(size, '\0');
        v.found = RegQueryValueExA(key, name.c_str(), nullptr, &v.type,
                                   reinterpret_cast<BYTE*>(&v.data[0]), &size) == ERROR_SUCCESS;
        v.data.resize(size);
    }
    RegCloseKey(key);
    return v;
}

inline bool WriteRaw(const std::string& keyPath, const std::string& name, DWORD type,
                     const std::string& data) {
    HKEY key;
    // Creates the key, and any missing keys on its path, when it is not there yet.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExA(key, name.c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

inline bool WriteRawDword(const std::string& keyPath, const std::string& name, DWORD value) {
    // The four bytes in this machine's order, which on Windows is the little-endian order
    // REG_DWORD means.
    return WriteRaw(keyPath, name, REG_DWORD, std::string(reinterpret_cast<char*>(&value), 4));
}

inline bool WriteRawText(const std::string& keyPath, const std::string& name,
                         const std::string& text) {
    // The terminating NUL is stored with the text, as REG_SZ data carries it; Text drops it again
    // on reading.
    return WriteRaw(keyPath, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

inline bool DeleteRawValue(const std::string& keyPath, const std::string& name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    // False when the key cannot be opened for writing or the value is not there.
    bool ok = RegDeleteValueA(key, name.c_str()) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

inline bool RawKeyExists(const std::string& keyPath) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
