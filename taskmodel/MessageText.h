// How long a text that travels with a message between the programs may be. Pure, so that
// code built without Windows headers can cut its texts to fit.
#pragma once

// A global atom holds 255 characters.
constexpr int MaxMessageText = 255;
