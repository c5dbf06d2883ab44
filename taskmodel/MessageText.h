// How long a text that travels with a message between the programs may be. Pure, so that
// code built without Windows headers can cut its texts to fit.
#pragma once

// A global atom holds 255 characters; the marker that tells the system's atoms from any
// other program's (taskmodel/win/Messages.cpp) takes two of them.
constexpr int MaxMessageText = 253;
