// POSIX file operations for the native build and its tests.
#include "classlib/FileIO.h"

#include "classlib/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

AnsiString SystemErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

namespace {

// POSIX holds nothing against another program's rename or read: what fails here fails for good.
TOutcome Fail(AnsiString* err, const char* what, const AnsiString& path, int code) {
    if (err) *err = Format("%s '%s': %s", what, path.c_str(), std::strerror(code));
    return TOutcome(TTry::Failed, static_cast<unsigned long>(code));
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes fd and keeps the first error seen, so the caller can report it.
int CloseKeepingError(int fd, int err) {
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// A rename is only on disk once the folder holding the new name is.
int SyncFolderOf(const AnsiString& path) {
    AnsiString folder = ExtractFilePath(path);
    if (folder.empty()) folder = ".";
    int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int err = 0;
    // Some file systems cannot sync a folder and say so with EINVAL; nothing more can be done.
    if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
    return CloseKeepingError(fd, err);
}

}  // namespace

TPieceReader::TPieceReader(const AnsiString& path, const TWaitPolicy&) {
    FHandle = OpenRetrying(path.c_str(), O_RDONLY);
    if (FHandle < 0) FError = errno;
}

size_t TPieceReader::Read(char* into, size_t max) {
    if (FError != 0) return 0;
    ssize_t got;
    do got = ::read(static_cast<int>(FHandle), into, max);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        FError = errno;
        return 0;
    }
    return static_cast<size_t>(got);
}

bool TPieceReader::Seek(uint64_t offset) {
    if (FError != 0) return false;
    if (::lseek(static_cast<int>(FHandle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset)) return true;
    FError = errno;
    return false;
}

bool TPieceReader::Facts(TFileFacts& facts) const {
    struct stat st;
    if (FError != 0 || ::fstat(static_cast<int>(FHandle), &st) != 0) return false;
    facts.Size = static_cast<uint64_t>(st.st_size);
    facts.Volume = static_cast<uint64_t>(st.st_dev);
    facts.Index = static_cast<uint64_t>(st.st_ino);
    facts.Written = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    return true;
}

void TPieceReader::Close() {
    if (FHandle >= 0) ::close(static_cast<int>(FHandle));
    FHandle = -1;
}

bool Exists(const AnsiString& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ExistsAfterWait(const AnsiString& path, const TWaitPolicy&) { return Exists(path); }

bool IsReadOnly(const AnsiString& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0;
}

TOutcome ReadAll(const AnsiString& path, std::string& out, AnsiString* err, const TWaitPolicy& wait) {
    return ReadHead(path, std::string::npos, out, err, wait);
}

TOutcome ReadHead(const AnsiString& path, size_t maxBytes, std::string& out, AnsiString* err, const TWaitPolicy&) {
    int fd = OpenRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) return Fail(err, "Cannot open", path, errno);
    std::string data;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
    char buf[65536];
    int code = 0;
    while (data.size() < maxBytes) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - data.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (code) return Fail(err, "Cannot read", path, code);
    out.swap(data);
    return TTry::Done;
}

TDurableWriter::TDurableWriter(const AnsiString& path, TMake make) : FPath(path) {
    FHandle = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | (make == TMake::New ? O_EXCL : O_TRUNC), 0666);
    FCreated = FHandle >= 0;
    if (!FCreated) FError = errno;
}

TDurableWriter::~TDurableWriter() {
    if (FCreated) ::close(static_cast<int>(FHandle));
}

bool TDurableWriter::Exists() const { return FError == EEXIST; }

bool TDurableWriter::Write(const char* data, size_t size) {
    while (FError == 0 && size > 0) {
        const ssize_t n = ::write(static_cast<int>(FHandle), data, size);
        if (n < 0) {
            if (errno != EINTR) FError = errno;
            continue;
        }
        // A write that takes nothing would take nothing the next time either.
        if (n == 0) FError = EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return FError == 0;
}

bool TDurableWriter::Flush() {
    if (FCreated && FError == 0 && ::fsync(static_cast<int>(FHandle)) != 0) FError = static_cast<unsigned long>(errno);
    return FCreated && FError == 0;
}

// No pool here: the file is forced at once, and nothing runs behind the writes to wait for.
struct TDurableWriter::TBehind {};
void TDurableWriter::WaitBehind() {}
bool TDurableWriter::FlushBehind() { return Flush(); }

bool TDurableWriter::Finish(AnsiString* err) {
    if (!FCreated) return static_cast<bool>(Fail(err, "Cannot create", FPath, static_cast<int>(FError)));
    const int fd = static_cast<int>(FHandle);
    FCreated = false;
    int code = static_cast<int>(FError);
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    code = CloseKeepingError(fd, code);
    FError = static_cast<unsigned long>(code);
    if (code) return static_cast<bool>(Fail(err, "Cannot write", FPath, code));
    return true;
}

bool WriteAllDurable(const AnsiString& path, const std::string& data, AnsiString* err) {
    TDurableWriter out(path);
    out.Write(data.data(), data.size());
    return out.Finish(err);
}

bool CreateEmpty(const AnsiString& path) {
    int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT, 0666);  // never truncates
    if (fd >= 0) ::close(fd);
    return Exists(path);
}

TOutcome MoveOver(const AnsiString& src, const AnsiString& dst, AnsiString* err, const TWaitPolicy&) {
    // A read-only file is kept, as Windows keeps it; rename would replace it.
    const int code = IsReadOnly(dst) ? EACCES : ::rename(src.c_str(), dst.c_str()) != 0 ? errno : 0;
    if (code) {
        if (err) *err = Format("Cannot move '%s' to '%s': %s", src.c_str(), dst.c_str(), std::strerror(code));
        return TOutcome(TTry::Failed, static_cast<unsigned long>(code));
    }
    int synced = SyncFolderOf(dst);
    if (synced == 0 && ExtractFilePath(src) != ExtractFilePath(dst)) synced = SyncFolderOf(src);
    if (synced) return Fail(err, "Cannot flush the folder of", dst, synced);
    return TTry::Done;
}

bool Remove(const AnsiString& path) { return ::unlink(path.c_str()) == 0; }

// POSIX lets a rename replace a file that others hold open, and a rename is one step: nothing
// is ever refused or waited out.
TWaitPolicy ReadWait() { return TWaitPolicy::OneTry(); }
TWaitPolicy MoveWait() { return TWaitPolicy::OneTry(); }

}  // namespace fileio
