#pragma once

#include <QColor>
#include <QPalette>

// Every colour the windows, the icon and the render checks use, in sRGB at full opacity.
namespace Palette {

inline QColor orange()
{
    return QColor::fromRgbF(0.98f, 0.41f, 0.16f);
}
inline QColor ink()
{
    return QColor::fromRgbF(0.17f, 0.13f, 0.12f);
}
inline QColor muted()
{
    return QColor::fromRgbF(0.4f, 0.36f, 0.32f);
}
// The windows' common background.
inline QColor paper()
{
    return QColor::fromRgbF(1.0f, 0.982f, 0.952f);
}
// The panel's status dot while the shortcut listens.
inline QColor listening()
{
    return QColor::fromRgbF(0.18f, 0.55f, 0.35f);
}
// The setup view's mark of a granted permission.
inline QColor granted()
{
    return QColor::fromRgbF(0.14f, 0.54f, 0.35f);
}
// Refusals and destructive actions in the vocabulary window.
inline QColor red()
{
    return QColor::fromRgbF(0.86f, 0.16f, 0.14f);
}
// The desktop-style orange of the title picker's selection marks.
inline QColor systemOrange()
{
    return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
}
// The panel's minimize control: its circle and its glyph.
inline QColor amber()
{
    return QColor::fromRgbF(1.0f, 0.76f, 0.24f);
}
inline QColor amberGlyph()
{
    return QColor::fromRgbF(0.36f, 0.21f, 0.02f);
}

// Paper behind, ink in front, white fields, orange selection: the light look every
// window keeps whatever the desktop's scheme.
QPalette light();

} // namespace Palette
