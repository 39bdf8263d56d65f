#include "voiceaccess.h"

#include "bridge/voiceerror.h"

VoiceAccess VoiceAccess::check(Permissions &permissions)
{
    VoiceAccess access;
    access.accessibility = permissions.accessibility();
    access.monitoring = permissions.monitoring();
    access.microphone = permissions.microphone();
    access.playback = permissions.playback();
    return access;
}

void VoiceAccess::selfCheck()
{
    // Every combination: dictation follows exactly the first three, and equality sees
    // every field, so a change of any one permission is noticed by the setup window.
    for (int bits = 0; bits < 16; ++bits) {
        const VoiceAccess access{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        if (access.canDictate() != ((bits & 7) == 7)) {
            throw VoiceError("Access check failed");
        }
        for (int flip = 1; flip < 16; flip <<= 1) {
            const int other = bits ^ flip;
            const VoiceAccess changed{(other & 1) != 0, (other & 2) != 0, (other & 4) != 0, (other & 8) != 0};
            if (changed == access) {
                throw VoiceError("Access check failed");
            }
        }
    }
}
