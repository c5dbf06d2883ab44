// POSIX file calls for the native build and its tests.
#include "internet/ctlclass/EncoderFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encfile {

// Retries open while a signal interrupts it (EINTR); any other failure returns kNoFile instead of
// a negative descriptor.
Handle OpenRead(const char* name) {
    int fd;
    do fd = ::open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoFile : fd;
}

Handle Create(const char* name, bool replace, CreateFailure& failure) {
    // With replace, an existing file is truncated; without it, O_EXCL makes open fail with EEXIST
    // when the name exists, which is reported as CreateFailure::Exists.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    int fd;
    do fd = ::open(name, flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failure = errno == EEXIST ? CreateFailure::Exists : CreateFailure::Other;
        return kNoFile;
    }
    failure = CreateFailure::None;
    return fd;
}

// Returns the byte count, 0 at end of file, or -1 for an error other than an interruption.
int64_t Read(Handle h, void* into, uint32_t count) {
    ssize_t n;
    do n = ::read(static_cast<int>(h), into, count);
    while (n < 0 && errno == EINTR);
    return n;
}

bool Write(Handle h, const void* data, uint32_t count) {
    const char* p = static_cast<const char*>(data);
    // A write may take fewer bytes than asked, so it loops until all are written, retrying on
    // EINTR; a zero or other failing result returns false, perhaps after part was written.
    while (count) {
        const ssize_t n = ::write(static_cast<int>(h), p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

int64_t Size(Handle h) {
    struct stat st;
    if (::fstat(static_cast<int>(h), &st) != 0) return -1;
    return st.st_size;
}

// Accepts kNoFile, so a handle from a failed open can be passed without a check.
void Close(Handle h) {
    if (h != kNoFile) ::close(static_cast<int>(h));
}

}  // namespace encfile
