// Typing a text of the key language (interpreter/KeyLanguage.h) with SendInput into whatever
// window has the keyboard focus: the SEND step and the scripts' SendKeys.
#pragma once

#include "classlib/AnsiString.h"

// False when a stop of the calling thread was asked inside one of the text's delays (the
// rest is not typed). A bad repeat count or delay raises EConvertError, a text of too many
// events Exception, before any key goes down.
bool TypeKeyText(const AnsiString& keyText);
