#pragma once

#include <QLatin1StringView>

// The six keys under which the controller keeps the user's choices; no others are used.
namespace PreferenceKey {

inline constexpr QLatin1StringView source{"source"};
inline constexpr QLatin1StringView liveSession{"liveSession"};
inline constexpr QLatin1StringView started{"started"};
inline constexpr QLatin1StringView recent{"recent"};
inline constexpr QLatin1StringView keepAudio{"keepAudio"};
inline constexpr QLatin1StringView finishOptionSetup{"finishOptionSetup"};

} // namespace PreferenceKey
