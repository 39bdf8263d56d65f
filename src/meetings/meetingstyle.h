#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

// Fonts and colours of the picker: Inter (with the system's fallback) at the sizes of
// the body, callout, headline and caption text styles.
namespace MeetingStyle {

inline QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
inline QFont body()
{
    return font(13);
}
inline QFont large()
{
    return font(15);
}
inline QFont callout()
{
    return font(12);
}
inline QFont headline()
{
    return font(13, QFont::DemiBold);
}
inline QFont caption()
{
    return font(10);
}
// Secondary text: the text colour at half strength.
inline QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.5f);
    return colour;
}
// The system orange of the selection marks.
inline QColor orange()
{
    return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
}

} // namespace MeetingStyle
