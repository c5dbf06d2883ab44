// The core of the text encoder component: converts between the plain data and a text encoding
// (uuencode, Base64, quoted-printable, URL escapes), between strings held here and files, one
// synchronous action at a time. No socket: it derives from CCore directly and works through
// the encoder streams and the text codecs. Pure code: no Windows header.
#pragma once

#include "internet/ctlclass/Core.h"
#include "internet/ctlclass/EncoderStreams.h"

#include <cstdint>
#include <string>

enum TNTCActions : int {
    ntcIdle = 0,
    ntcDecodeToFile = 1,
    ntcEncodeToFile = 2,
    ntcDecodeToString = 3,
    ntcEncodeToString = 4,
};

// What the text encoder component publishes.
class NetCodeEvents {
public:
    virtual ~NetCodeEvents() = default;
    virtual void FireProgress(int percent) = 0;
};

class CNetCode : public CCore, public ProgressSink {
public:
    // An encoded text made in memory holds at most this many bytes; more is reported as
    // 9 "There's not enough space in output string".
    static constexpr uint32_t kMaxEncodedString = 64512;

    bool Init() override;
    void OnProgress(int percent) override;

    // Runs one action and returns its code; the last error text is set from the code.
    int DoAction(int action);
    // The text of an action's code ("" for codes without one).
    static const char* ErrorText(int code);

    // Refused (16) from 260 characters on; the old name stays.
    int SetFileName(const std::string& name);
    // Keeps the first 9 characters.
    void SetMode(const std::string& mode) { Mode = mode.substr(0, 9); }

    uint8_t ProgressStep = 1;  // percent between progress events; 0 = none
    bool Overwrite = false;    // existing output files may be replaced
    bool IntelliCode = true;   // the uudecoder decodes only lines that look like data
    TFmt Format = fmtUUEncode;
    int32_t MaxFileSize = 0;   // part size when encoding to files (0 = one file); a buffer hint when decoding
    std::string FileName;      // the name of a uuencode "begin" line
    std::string Mode = "755";  // the permission digits of a uuencode "begin" line
    std::string EncodedData;
    std::string DecodedData;
    uint16_t FileCnt = 0;      // the current part file

    NetCodeEvents* Events = nullptr;

private:
    int DecodeToFile();
    int EncodeToFile();
    int DecodeToString();
    int EncodeToString();
};
