/*
 * Wraps the Win32 registry as a root key plus at most one open current key, with HKEY_CURRENT_USER
 * as the root by default. Paths are split on backslashes. A leading backslash, or having no key
 * open, starts from the root; otherwise the path is relative to the current key. OpenLevels opens
 * or creates one level at a time. OpenKey swaps in a new current key and records its path from the
 * root, and value reads and writes go through BaseKey(). Failed reads and writes throw
 * ERegistryException, while the existence checks, deletes and Flush return false.
 */
#include "classlib/Registry.h"

#include "classlib/StringList.h"

#include <cstring>
#include <vector>

namespace {

// Read and write access for every key this class opens, except the KEY_READ handle in KeyExists.
const REGSAM kAccess = KEY_READ | KEY_WRITE;

std::vector<std::string> SplitPath(const AnsiString& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty segments are dropped, so "\A\\B\" gives A and B, and an empty path gives no parts. The
    // loop runs until start passes the size so the last segment is taken.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsAbsolute(const AnsiString& path) { return !path.empty() && path[0] == '\\'; }

// Opens base\parts one level at a time. An empty list gives a new handle to base itself.
bool OpenLevels(HKEY base, const std::vector<std::string>& parts, size_t count, bool canCreate,
                REGSAM access, HKEY& out) {
    // Opening "" from base gives a fresh handle, so the caller can always close out without
    // touching base.
    if (count == 0) return RegOpenKeyExA(base, "", 0, access, &out) == ERROR_SUCCESS;
    HKEY cur = base;
    for (size_t i = 0; i < count; ++i) {
        HKEY next = nullptr;
        LONG rc = canCreate
            ? RegCreateKeyExA(cur, parts[i].c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &next, nullptr)
            : RegOpenKeyExA(cur, parts[i].c_str(), 0, access, &next);
        // base belongs to the caller and is never closed. Each intermediate handle is closed after
        // the next level has been opened from it, even if that open failed.
        if (cur != base) RegCloseKey(cur);
        if (rc != ERROR_SUCCESS) return false;
        cur = next;
    }
    out = cur;
    return true;
}

// RegDeleteKey refuses keys that have subkeys, so empty the key first.
bool DeleteTree(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, kAccess, &key) != ERROR_SUCCESS) return false;
    // All child names are gathered before any deletion, because deleting while enumerating would
    // shift the indexes.
    std::vector<std::string> children;
    DWORD maxLen = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxLen, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        // maxLen leaves out the terminating NUL, so the buffer adds room for it.
        std::vector<char> buf(maxLen + 2);
        for (DWORD i = 0;; ++i) {
            DWORD len = static_cast<DWORD>(buf.size());
            LONG rc = RegEnumKeyExA(key, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
            if (rc != ERROR_SUCCESS) break;
            children.emplace_back(buf.data(), len);
        }
    }
    bool ok = true;
    // The recursive call comes before "&& ok", so every child is still tried after a failure. The
    // result is true only if all of them succeed.
    for (const auto& child : children) ok = DeleteTree(key, child) && ok;
    // The key's own handle is closed before the key is deleted through its parent.
    RegCloseKey(key);
    return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS && ok;
}

}  // namespace

// No key is open at first, so every path resolves from the root.
TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER), FCurrentKey(nullptr) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY key) {
    // The open key and its recorded path belong to the old root, so they are dropped.
    CloseKey();
    FRootKey = key;
}

bool TRegistry::OpenPath(const AnsiString& path, bool canCreate, REGSAM access, HKEY& key,
                         AnsiString* fullPath) const {
    const bool fromRoot = IsAbsolute(path) || !FCurrentKey;
    const auto parts = SplitPath(path);
    if (!OpenLevels(fromRoot ? FRootKey : FCurrentKey, parts, parts.size(), canCreate, access, key))
        return false;
    if (fullPath) {
        // For example, with "Software\App" open, "Sub" records "Software\App\Sub" while "\Other"
        // records "Other".
        AnsiString full = fromRoot ? AnsiString() : FCurrentPath;
        for (const auto& part : parts) {
            if (!full.empty()) full += '\\';
            full += part;
        }
        *fullPath = full;
    }
    return true;
}

bool TRegistry::OpenKey(const AnsiString& path, bool canCreate) {
    HKEY key = nullptr;
    AnsiString full;
    // The new key is opened before the old one is closed, so on failure the current key and its
    // path stay as they were.
    if (!OpenPath(path, canCreate, kAccess, key, &full)) return false;
    CloseKey();
    FCurrentKey = key;
    FCurrentPath = full;
    return true;
}

void TRegistry::CloseKey() {
    if (FCurrentKey) RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

DWORD TRegistry::QueryValue(const AnsiString& name, DWORD& type, std::string* data) const {
    DWORD size = 0;
    // The first call only asks for the size and type. A missing value and any other failure throw
    // different messages.
    LONG rc = RegQueryValueExA(BaseKey(), name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) throw ERegistryException(Format("Value '%s' not found", name.c_str()));
    if (rc != ERROR_SUCCESS) throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
    if (!data) return size;
    // The value may grow between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // One extra zero byte is kept so string data stays terminated even if it was stored
        // without a NUL.
        data->assign(size + 1, '\0');
        DWORD got = size;
        rc = RegQueryValueExA(BaseKey(), name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(&(*data)[0]), &got);
        if (rc == ERROR_SUCCESS) {
            data->resize(got);
            return got;
        }
        if (rc != ERROR_MORE_DATA) break;
        // On ERROR_MORE_DATA, got holds the size now needed, and the next attempt uses it. After
        // four tries the read gives up and throws.
        size = got;
    }
    throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
}

int TRegistry::ReadInteger(const AnsiString& name) const {
    DWORD type = 0;
    std::string data;
    DWORD size = QueryValue(name, type, &data);
    // Only a REG_DWORD of exactly four bytes is accepted, so ReadBool also throws for string or
    // binary values.
    if (type != REG_DWORD || size != sizeof(DWORD))
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    DWORD value;
    memcpy(&value, data.data(), sizeof value);
    // The unsigned value is reinterpreted as signed, so 0xFFFFFFFF reads back as -1.
    return static_cast<int>(value);
}

bool TRegistry::ReadBool(const AnsiString& name) const { return ReadInteger(name) != 0; }

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    DWORD type = 0;
    std::string data;
    QueryValue(name, type, &data);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    // Stored with its terminating NUL (or, when written by hand, sometimes without).
    size_t end = data.find('\0');
    if (end != std::string::npos) data.resize(end);
    return AnsiString(data);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
    // A negative value is stored as its 32-bit pattern, for example -1 becomes 0xFFFFFFFF, and
    // ReadInteger turns it back into -1.
    DWORD v = static_cast<DWORD>(value);
    if (RegSetValueExA(BaseKey(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                       sizeof v) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    // The size counts the terminating NUL, so "abc" is written as 4 bytes.
    if (RegSetValueExA(BaseKey(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    // With no buffers this only checks that the value is present. Any error, including denied
    // access, counts as absent.
    return RegQueryValueExA(BaseKey(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const AnsiString& path) const {
    HKEY key = nullptr;
    // This opens read-only and never creates, so probing a missing key leaves the registry
    // unchanged.
    if (!OpenPath(path, false, KEY_READ, key, nullptr)) return false;
    RegCloseKey(key);
    return true;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    return RegDeleteValueA(BaseKey(), name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(const AnsiString& path) {
    const bool fromRoot = IsAbsolute(path) || !FCurrentKey;
    const auto parts = SplitPath(path);
    if (parts.empty()) return false;  // never the open key or the root itself
    HKEY parent = nullptr;
    // Only the parent is opened, without creating anything. For example, "A\B\C" opens A\B and
    // deletes the subtree C from it.
    if (!OpenLevels(fromRoot ? FRootKey : FCurrentKey, parts, parts.size() - 1, false, kAccess,
                    parent))
        return false;
    bool ok = DeleteTree(parent, parts.back());
    RegCloseKey(parent);
    return ok;
}

void TRegistry::GetValueNames(TStringList& names) const {
    // The list is cleared first, so a key that cannot be queried yields an empty list.
    names.Clear();
    DWORD maxLen = 0;
    if (RegQueryInfoKeyA(BaseKey(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &maxLen, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // maxLen leaves out the terminating NUL, so the buffer adds room for it.
    std::vector<char> buf(maxLen + 2);
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(buf.size());
        LONG rc = RegEnumValueA(BaseKey(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        names.Add(AnsiString(buf.data(), len));
    }
}

// Forces the key's pending changes to disk, and returns false if that fails.
bool TRegistry::Flush() { return RegFlushKey(BaseKey()) == ERROR_SUCCESS; }
