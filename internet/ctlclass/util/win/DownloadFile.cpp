#include "internet/ctlclass/util/DownloadFile.h"

#include <windows.h>

#include <cstdio>

bool CDownloadFile::Create(const AnsiString& target, const char* prefix) {
    Discard();
    const size_t slash = target.find_last_of("\\/:");
    const AnsiString folder = slash == AnsiString::npos ? AnsiString(".\\") : AnsiString(target.substr(0, slash + 1));
    // A name no other file has: made new (CREATE_NEW fails on any file of that name).
    const unsigned first = GetTickCount() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        char temp[MAX_PATH + 16];
        const int n = std::snprintf(temp, sizeof temp, "%s%.3s%04X.tmp", folder.c_str(), prefix, (first + i) & 0xFFFF);
        if (n < 0 || n >= MAX_PATH) return false;
        const HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            m_name = temp;
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    if (m_name.empty()) return false;
    m_target = target;
    m_unforced = 0;
    m_writer.reset(new fileio::TDurableWriter(m_name));
    if (m_writer->Error() != 0) {
        Discard();
        return false;
    }
    return true;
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
    if (!Finish(why) || !fileio::MoveOver(m_name, m_target, why, fileio::MoveWait())) {
        Discard();
        return false;
    }
    m_name.clear();
    return true;
}

void CDownloadFile::Discard() {
    // Dropped without Finish: closed as it is, nothing forced to disk.
    m_writer.reset();
    if (m_name.empty()) return;
    DeleteFileA(m_name.c_str());
    m_name.clear();
}
