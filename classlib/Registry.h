// TRegistry: the registry key object the programs keep their settings and signals with.
//
// A TRegistry holds at most one open key. Paths are split at backslashes and opened one
// level at a time; a path that starts with a backslash is taken from RootKey, any other
// from the key that is open (or from RootKey when none is). With no key open, values are
// read and written at RootKey itself.
#pragma once

#include <windows.h>

#include "AnsiString.h"
#include "SysUtils.h"

class TStringList;

// A value is missing or of the wrong type, or the registry refused a read or write.
TV_EXCEPTION_CLASS(ERegistryException, Exception)

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // HKEY_CURRENT_USER unless set; setting it closes the open key.
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY key);

    // The open key (nullptr when none) and its path below RootKey.
    HKEY CurrentKey() const { return FCurrentKey; }
    const AnsiString& CurrentPath() const { return FCurrentPath; }

    // Opens path, creating missing levels when canCreate; on failure the key that was open
    // stays open.
    bool OpenKey(const AnsiString& path, bool canCreate);
    void CloseKey();

    // Typed reads raise ERegistryException when the value is missing or of another type.
    // Integers and booleans are REG_DWORD; any non-zero integer reads as true.
    int ReadInteger(const AnsiString& name) const;
    bool ReadBool(const AnsiString& name) const;
    // REG_SZ or REG_EXPAND_SZ (not expanded).
    AnsiString ReadString(const AnsiString& name) const;

    // Writes raise ERegistryException when the registry refuses them. Booleans as 0 or 1.
    void WriteInteger(const AnsiString& name, int value);
    void WriteBool(const AnsiString& name, bool value);
    void WriteString(const AnsiString& name, const AnsiString& value);

    bool ValueExists(const AnsiString& name) const;
    bool KeyExists(const AnsiString& path) const;
    bool DeleteValue(const AnsiString& name);
    // Deletes the key with everything below it.
    bool DeleteKey(const AnsiString& path);
    void GetValueNames(TStringList& names) const;
    // Forces the open key's changes to disk (RegFlushKey).
    bool Flush();

private:
    HKEY BaseKey() const { return FCurrentKey ? FCurrentKey : FRootKey; }
    bool OpenPath(const AnsiString& path, bool canCreate, REGSAM access, HKEY& key,
                  AnsiString* fullPath) const;
    // Raises "Value '%s' not found" / "Invalid data type for '%s'" as the query found.
    DWORD QueryValue(const AnsiString& name, DWORD& type, std::string* data) const;

    HKEY FRootKey;
    HKEY FCurrentKey;
    AnsiString FCurrentPath;
};
