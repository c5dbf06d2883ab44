// The text encoder component: converts data between its plain form and uuencode, Base64,
// quoted-printable or URL escapes, between strings it holds and files, one synchronous action
// per write of Action. Progress arrives through OnProgress during the action; a failure is
// raised as EInetCore with the encoder's code and text. No socket.
#pragma once

#include "internet/InetComponent.h"
#include "internet/ctlclass/NetCode.h"

// An event with one integer: the encoder's progress in percent, the Telnet component's command
// and option codes.
using TInetIntegerEvent = std::function<void(InetCore* Sender, int PercentDone)>;

class TinetNetCode : public TInetComponent<CNetCode>, private NetCodeEvents {
public:
    explicit TinetNetCode(TComponent* owner = nullptr, bool designing = false);
    ~TinetNetCode() override;

    TInetIntegerEvent OnProgress;

    // Reads ntcIdle: an action is over when its write returns.
    TNTCActions GetAction() const { return ntcIdle; }
    void SetAction(TNTCActions action);
    AnsiString GetDecodedData() const { return Engine().DecodedData; }
    void SetDecodedData(const AnsiString& data) { Engine().DecodedData = data; }
    void SetDecodedData(const char* data, uint16_t length) { Engine().DecodedData.assign(data, length); }
    AnsiString GetEncodedData() const { return Engine().EncodedData; }
    void SetEncodedData(const AnsiString& data) { Engine().EncodedData = data; }
    void SetEncodedData(const char* data, uint16_t length) { Engine().EncodedData.assign(data, length); }
    int GetFileCnt() const { return Engine().FileCnt; }
    void SetFileCnt(int) {}
    AnsiString GetFileName() const { return Engine().FileName; }
    void SetFileName(const AnsiString& name);
    TFmt GetFormat() const { return Engine().Format; }
    void SetFormat(TFmt format) { Engine().Format = format; }
    bool GetIntelliCode() const { return Engine().IntelliCode; }
    void SetIntelliCode(bool on) { Engine().IntelliCode = on; }
    int32_t GetMaxFileSize() const { return Engine().MaxFileSize; }
    void SetMaxFileSize(int32_t size) { Engine().MaxFileSize = size; }
    AnsiString GetMode() const { return Engine().Mode; }
    void SetMode(const AnsiString& mode) { Engine().SetMode(mode); }
    bool GetOverwrite() const { return Engine().Overwrite; }
    void SetOverwrite(bool on) { Engine().Overwrite = on; }
    int GetProgressStep() const { return Engine().ProgressStep; }
    void SetProgressStep(int step) { Engine().ProgressStep = static_cast<uint8_t>(step); }

private:
    void FireProgress(int percent) override;
};
