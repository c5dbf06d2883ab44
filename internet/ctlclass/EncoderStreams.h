// The streams the text encoder and its codecs read and write through: a file stream that reads
// or writes through one large buffer and can span numbered part files, and a string stream over
// memory. Both have a text mode (a line feed is written as CR LF, a CR LF read at the end of a
// line comes back as a line feed) and a binary mode. Errors stay in the stream until the codec
// collects them at its end. Pure code: no Windows header.
#pragma once

#include "internet/ctlclass/EncoderFile.h"

#include <cstdint>
#include <string>

// The text encodings of the encoder.
enum TFmt : int { fmtUUEncode = 0, fmtBASE64 = 1, fmtQP = 2, fmtURL = 3 };

// The encoder's error codes; their texts are in NetCode.cpp.
enum NetCodeError : int {
    ncShortUU = 1,
    ncNoEnd = 2,
    ncCreate = 3,
    ncOpenRead = 4,
    ncRead = 5,
    ncWrite = 6,
    ncNoUUName = 7,
    ncExists = 8,
    ncNoSpace = 9,
    ncNoEncodedName = 11,
    ncBadName = 16,
    ncNoMoreParts = 17,
    ncOutOfMemory = 200,
};

// The longest file name a stream takes (a 260-byte field with its terminator).
constexpr unsigned kMaxStreamName = 259;

// Who hears the progress of an input stream.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void OnProgress(int percent) = 0;
};

enum StreamAccess { saRead, saWrite };

class MyStream {
public:
    MyStream(ProgressSink* owner, uint16_t progressStep) : ProgressStep(progressStep), Owner(owner) {}
    // Fires the progress that remains when the run succeeded.
    virtual ~MyStream();
    MyStream(const MyStream&) = delete;
    MyStream& operator=(const MyStream&) = delete;

    virtual int Open(const char* name, StreamAccess access, bool binary, uint32_t sizeHint) = 0;
    // Up to count bytes; fewer only at the end of the data.
    virtual uint32_t Read(char* buffer, uint32_t count) = 0;
    // Up to count characters of one line, the line feed included; buffer holds count + 1 and is
    // zero-terminated. A longer line comes in several pieces; 0 at the end of the input.
    virtual uint32_t ReadLine(char* buffer, uint32_t count) = 0;
    // Moves to the next part file; 17 when there is none.
    virtual int NextPart() { return 0; }
    // Nonzero when the stream holds an error.
    virtual int PutChar(uint8_t byte) = 0;
    // The bytes as PutChar would write them one by one; nonzero when the stream holds an error.
    virtual int Write(const char* data, uint32_t count);
    virtual int Flush() = 0;

    // count bytes were read: progress.
    void Advance(uint32_t count);
    // The held error code, cleared.
    int TakeError() {
        const int e = Error;
        Error = 0;
        return e;
    }

    uint32_t Total = 0;      // input: bytes to read; string output: capacity; file output: written in all
    uint32_t Processed = 0;  // input: bytes read; output: bytes written (a file: in its current part)
    uint16_t NextThreshold = 0;
    uint16_t ProgressStep = 0;
    uint16_t Error = 0;
    ProgressSink* Owner = nullptr;
    bool Overwrite = false;
    bool Success = false;  // set by a codec when it starts, cleared when it fails
    bool Binary = true;

protected:
    void Fail(int code) {
        if (!Error) Error = static_cast<uint16_t>(code);
    }
};

class MyFileStream : public MyStream {
public:
    // counter: the caller's part counter, or null for a stream without parts.
    MyFileStream(uint16_t* counter, bool overwrite, TFmt format, ProgressSink* owner, uint16_t progressStep);
    ~MyFileStream() override;

    // A name with "?" (and a counter) names numbered part files: the run of "?" becomes the
    // zero-padded part number, followed by the format's extension.
    int Open(const char* name, StreamAccess access, bool binary, uint32_t sizeHint) override;
    uint32_t Read(char* buffer, uint32_t count) override;
    uint32_t ReadLine(char* buffer, uint32_t count) override;
    int NextPart() override;
    int PutChar(uint8_t byte) override;
    int Write(const char* data, uint32_t count) override;
    int Flush() override;

    // The file now open (or last opened).
    const std::string& CurrentName() const { return m_current; }

private:
    int PartName(uint32_t number, std::string& name) const;
    int OpenFile(const std::string& name);
    int Allocate(uint32_t size);
    void WriteBuffer();
    void Append(const char* data, uint32_t count);

    char* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    std::string m_prefix;   // the name before its run of "?"
    std::string m_current;
    uint16_t* m_counter;
    uint32_t m_position = 0;  // next byte to read in the buffer
    uint32_t m_held = 0;      // bytes in the buffer
    encfile::Handle m_file = encfile::kNoFile;
    bool m_writing = false;
    uint16_t m_partDigits = 0;  // 0 = no parts
    TFmt m_format;
};

class MyStringStream : public MyStream {
public:
    // An input over length bytes of data (not copied: they must outlive the stream).
    MyStringStream(const char* data, uint32_t length, ProgressSink* owner, uint16_t progressStep);
    // An output appending to target, at most capacity bytes.
    MyStringStream(std::string& target, uint32_t capacity);

    int Open(const char* name, StreamAccess access, bool binary, uint32_t sizeHint) override;
    uint32_t Read(char* buffer, uint32_t count) override;
    uint32_t ReadLine(char* buffer, uint32_t count) override;
    int PutChar(uint8_t byte) override;
    int Write(const char* data, uint32_t count) override;
    int Flush() override { return Error; }

private:
    const char* m_data = nullptr;
    std::string* m_target = nullptr;
    uint32_t m_position = 0;
};
