#pragma once

#include <QColor>
#include <QPalette>

// The vocabulary window's own colours (sRGB, opaque) and text sizes. The window and its
// sheet always use these light colours, whatever the desktop's scheme; their text is set
// in the application's pinned face (Typeface) at these sizes.
namespace WordStyle {

inline QColor paper()
{
    return QColor::fromRgbF(1.0f, 0.982f, 0.952f);
}
inline QColor ink()
{
    return QColor::fromRgbF(0.17f, 0.13f, 0.12f);
}
inline QColor muted()
{
    return QColor::fromRgbF(0.4f, 0.36f, 0.32f);
}
inline QColor orange()
{
    return QColor::fromRgbF(0.98f, 0.41f, 0.16f);
}
inline QColor red()
{
    return QColor::fromRgbF(0.86f, 0.16f, 0.14f);
}

// Text sizes in device-independent pixels, matching the desktop type scale the design uses.
constexpr int body = 13;
constexpr int caption = 10;
constexpr int title = 22;
constexpr int title2 = 17;

// Light palette with paper behind and ink in front.
QPalette palette();

} // namespace WordStyle
