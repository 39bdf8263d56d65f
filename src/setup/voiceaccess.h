#pragma once

#include "platform/permissions.h"

// The four permissions as the desktop reported them at one moment.
struct VoiceAccess
{
    bool accessibility = false;
    bool monitoring = false;
    bool microphone = false;
    bool playback = false;

    // Dictation needs the first three; recording the computer's sound is optional.
    bool canDictate() const { return accessibility && monitoring && microphone; }
    bool operator==(const VoiceAccess &) const = default;

    // Reads all four, in the order of the fields.
    static VoiceAccess check(Permissions &permissions = Permissions::system());
    // Checks the derived values without touching the desktop; throws VoiceError.
    static void selfCheck();
};
