#pragma once

#include <QImage>

// The application icon: the cat's face on a light rounded square with a soft shadow,
// 1024 × 1024 pixels on a transparent background.
namespace AppIcon {

inline constexpr int size = 1024;

QImage render();

} // namespace AppIcon
