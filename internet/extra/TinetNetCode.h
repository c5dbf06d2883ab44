// The text encoder component: converts data between its plain form and uuencode, Base64,
// quoted-printable or URL escapes, between strings it holds and files, one synchronous action
// per write of Action. Progress arrives through OnProgress during the action; a failure is
// raised as EInetCore with the encoder's code and text. No socket.
#pragma once

#include "internet/InetCore.h"
#include "internet/ctlclass/NetCode.h"

// An event with one integer: the encoder's progress in percent, the Telnet component's command
// and option codes.
using TInetIntegerEvent = std::function<void(InetCore* Sender, int PercentDone)>;

class TinetNetCode : public InetCore, private NetCodeEvents {
public:
    explicit TinetNetCode(TComponent* owner = nullptr, bool designing = false);
    ~TinetNetCode() override;

    TInetIntegerEvent OnProgress;

    // Reads ntcIdle: an action is over when its write returns.
    TNTCActions GetAction() const { return ntcIdle; }
    void SetAction(TNTCActions action);
    AnsiString GetDecodedData() const { return Code().DecodedData; }
    void SetDecodedData(const AnsiString& data) { Code().DecodedData = data; }
    void SetDecodedData(const char* data, uint16_t length) { Code().DecodedData.assign(data, length); }
    AnsiString GetEncodedData() const { return Code().EncodedData; }
    void SetEncodedData(const AnsiString& data) { Code().EncodedData = data; }
    void SetEncodedData(const char* data, uint16_t length) { Code().EncodedData.assign(data, length); }
    int GetFileCnt() const { return Code().FileCnt; }
    void SetFileCnt(int) {}
    AnsiString GetFileName() const { return Code().FileName; }
    void SetFileName(const AnsiString& name);
    TFmt GetFormat() const { return Code().Format; }
    void SetFormat(TFmt format) { Code().Format = format; }
    bool GetIntelliCode() const { return Code().IntelliCode; }
    void SetIntelliCode(bool on) { Code().IntelliCode = on; }
    int32_t GetMaxFileSize() const { return Code().MaxFileSize; }
    void SetMaxFileSize(int32_t size) { Code().MaxFileSize = size; }
    AnsiString GetMode() const { return Code().Mode; }
    void SetMode(const AnsiString& mode) { Code().SetMode(mode); }
    bool GetOverwrite() const { return Code().Overwrite; }
    void SetOverwrite(bool on) { Code().Overwrite = on; }
    int GetProgressStep() const { return Code().ProgressStep; }
    void SetProgressStep(int step) { Code().ProgressStep = static_cast<uint8_t>(step); }

    void CtlProc(TMessage& message) override { InetCore::CtlProc(message); }

    CNetCode& Code() const { return *static_cast<CNetCode*>(Core); }

private:
    void FireProgress(int percent) override;
};
