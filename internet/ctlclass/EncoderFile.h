// The file calls of the encoder streams, one implementation per platform (Win32 handles in
// win/EncoderFileWin.cpp, POSIX descriptors in native/EncoderFilePosix.cpp for the native
// tests). Pure header: no Windows header.
#pragma once

#include <cstdint>

namespace encfile {

using Handle = intptr_t;
constexpr Handle kNoFile = -1;

// Opens an existing file for sequential reading, shared with other readers.
Handle OpenRead(const char* name);

enum class CreateFailure { None, Exists, Other };
// Creates name for sequential writing, not shared. With replace an existing file is
// truncated; without it an existing file is refused (failure Exists).
Handle Create(const char* name, bool replace, CreateFailure& failure);

// The bytes read (0 at the end of the file), or -1 on a failure.
int64_t Read(Handle h, void* into, uint32_t count);
// True when all count bytes were written.
bool Write(Handle h, const void* data, uint32_t count);
// The file's size, or -1.
int64_t Size(Handle h);
void Close(Handle h);

}  // namespace encfile
