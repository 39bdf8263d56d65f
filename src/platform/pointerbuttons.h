#pragma once

#include <optional>

// Whether any mouse button is held anywhere on the screen, also over other applications'
// windows: what closing a popup on an outside click needs when the popup never took the
// focus. Absent where the display server does not tell (anything but X11).
namespace PointerButtons {

std::optional<bool> down();

} // namespace PointerButtons
