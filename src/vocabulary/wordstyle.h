#pragma once

// The vocabulary window's text sizes in device-independent pixels, matching the desktop
// type scale the design uses. Its colours are the shared palette's (ui/palette.h), set in
// the application's pinned face (Typeface); the window and its sheet stay light whatever
// the desktop's scheme.
namespace WordStyle {

constexpr int body = 13;
constexpr int caption = 10;
constexpr int title = 22;
constexpr int title2 = 17;

} // namespace WordStyle
