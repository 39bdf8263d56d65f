#pragma once

#include <QLatin1StringView>

// The keys under which the controller keeps the user's choices; no others are used.
namespace PreferenceKey {

inline constexpr QLatin1StringView source{"source"};
inline constexpr QLatin1StringView liveSession{"liveSession"};
inline constexpr QLatin1StringView started{"started"};
inline constexpr QLatin1StringView recent{"recent"};
inline constexpr QLatin1StringView keepAudio{"keepAudio"};
inline constexpr QLatin1StringView finishOptionSetup{"finishOptionSetup"};
// The folder of the last file handed over for transcription, where the file chooser opens.
inline constexpr QLatin1StringView importFolder{"importFolder"};

} // namespace PreferenceKey
