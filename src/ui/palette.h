#pragma once

#include <QColor>

// The colours the panel, the settings view, the setup view, the icon and the render
// checks share, in sRGB at full opacity.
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

} // namespace Palette
