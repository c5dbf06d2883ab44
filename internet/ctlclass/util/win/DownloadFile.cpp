#include "internet/ctlclass/util/DownloadFile.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The name of the mark of a running download's file: a digest of its full path as Windows
// compares names (case aside), short enough for any path.
AnsiString LiveMarkName(const AnsiString& path) {
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    AnsiString text = n && n < sizeof full ? AnsiString(full, n) : path;
    if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    uint64_t digest = 14695981039346656037ull;
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c == '/' ? '\\' : c);
        digest *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "TaskvaneDownload.%016llX", static_cast<unsigned long long>(digest));
    return name;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// name is prefix, four hexadecimal digits and ".tmp" (case aside), and nothing else.
bool OfPattern(const char* name, const char* prefix) {
    const size_t p = std::strlen(prefix);
    if (std::strlen(name) != p + 8 || _strnicmp(name, prefix, p) != 0) return false;
    for (size_t i = p; i < p + 4; ++i)
        if (!IsHex(name[i])) return false;
    return _stricmp(name + p + 4, ".tmp") == 0;
}

}  // namespace

void CDownloadFile::RemoveLeftovers(const AnsiString& folder, const char* prefix) {
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA((folder + prefix + "*.tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !OfPattern(found.cFileName, prefix)) continue;
        const AnsiString path = folder + found.cFileName;
        // A running download's mark is there for as long as its download may still need the
        // file; a file being written refuses the delete in any case.
        const HANDLE live = OpenMutexA(SYNCHRONIZE, FALSE, LiveMarkName(path).c_str());
        if (live) {
            CloseHandle(live);
            continue;
        }
        DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

bool CDownloadFile::Create(const AnsiString& target, const char* prefix, AnsiString* why) {
    Discard();
    const size_t slash = target.find_last_of("\\/:");
    const AnsiString folder = slash == AnsiString::npos ? AnsiString(".\\") : AnsiString(target.substr(0, slash + 1));
    RemoveLeftovers(folder, prefix);
    const unsigned first = GetTickCount() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        char temp[MAX_PATH + 16];
        const int n = std::snprintf(temp, sizeof temp, "%s%.3s%04X.tmp", folder.c_str(), prefix, (first + i) & 0xFFFF);
        if (n < 0 || n >= MAX_PATH) {
            if (why) *why = fileio::SystemErrorText(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        // The mark first: from the moment the file exists it is known as a running download's.
        SetLastError(0);
        const HANDLE live = CreateMutexA(nullptr, FALSE, LiveMarkName(temp).c_str());
        if (!live) {
            if (why) *why = fileio::SystemErrorText(GetLastError());
            return false;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(live);  // another download's name
            continue;
        }
        // Made new, and opened once: the file is never without its writer until it is closed.
        std::unique_ptr<fileio::TDurableWriter> writer(new fileio::TDurableWriter(temp, fileio::TDurableWriter::TMake::New));
        if (writer->Error() == 0) {
            m_name = temp;
            m_live = live;
            m_target = target;
            m_unforced = 0;
            m_writer = std::move(writer);
            return true;
        }
        CloseHandle(live);
        if (!writer->Exists()) {
            if (why) *why = fileio::SystemErrorText(writer->Error());
            return false;
        }
    }
    if (why) *why = fileio::SystemErrorText(ERROR_FILE_EXISTS);
    return false;
}

namespace {
// Forced to disk after every this many bytes, beside the writes: the disk then writes while
// the socket reads. A 200 MB download forced only at its end took 0.32 s where the same
// without forcing took 0.20; forced every 16 MB 0.29, every 4 MB 0.27 (bench/http_bench.md).
// Forced in the writes' own course, each forcing held the writes up for as long as the disk
// took, and on a machine whose disk others kept busy the download fell behind a plain loop
// that forced its file once at the end (bench/ftp_bench.md).
constexpr uint64_t kForceEvery = 4 * 1024 * 1024;
}  // namespace

bool CDownloadFile::Write(const char* data, uint32_t length) {
    if (!m_writer || !m_writer->Write(data, length)) return false;
    m_unforced += length;
    if (m_unforced < kForceEvery) return true;
    m_unforced = 0;
    return m_writer->FlushBehind();
}

bool CDownloadFile::Finish(AnsiString* why) {
    if (!m_writer) return Exists();
    const bool whole = m_writer->Finish(why);
    m_writer.reset();
    return whole;
}

bool CDownloadFile::Replace(AnsiString* why) {
    if (!Exists()) return false;
    if (!Finish(why) || fileio::ReadOnlyRefused(m_target, why) || !fileio::MoveOver(m_name, m_target, why, fileio::MoveWait())) {
        Discard();
        return false;
    }
    m_name.clear();
    EndLive();
    return true;
}

void CDownloadFile::Discard() {
    // Dropped without Finish: closed as it is, nothing forced to disk.
    m_writer.reset();
    if (!m_name.empty()) {
        DeleteFileA(m_name.c_str());
        m_name.clear();
    }
    EndLive();
}

void CDownloadFile::EndLive() {
    if (m_live) CloseHandle(m_live);
    m_live = nullptr;
}
