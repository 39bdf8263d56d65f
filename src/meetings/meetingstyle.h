#pragma once

#include "ui/typeface.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>

// Text styles of the picker: the application's pinned face at the sizes of
// the body, callout, headline and caption text styles.
namespace MeetingStyle {

// Between a field's text and its frame.
inline const QMargins fieldMargins(6, 3, 6, 3);
// Between a button's label and its border, on each side.
inline constexpr int buttonPadding = 14;

inline QFont body()
{
    return Typeface::sized(13);
}
inline QFont large()
{
    return Typeface::sized(15);
}
inline QFont callout()
{
    return Typeface::sized(12);
}
inline QFont headline()
{
    return Typeface::sized(13, QFont::DemiBold);
}
inline QFont caption()
{
    return Typeface::sized(10);
}
// Secondary text: the text colour at half strength.
inline QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.5f);
    return colour;
}

} // namespace MeetingStyle
