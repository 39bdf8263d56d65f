#pragma once

#include <QFont>
#include <QStringList>

// The fonts every window uses. Sizes are given in device-independent pixels (the design's points);
// Qt's point sizes assume 72 of them per 96 pixels. Inter is pinned so that renderings are
// the same on every machine, with the desktop's sans serif behind it.
namespace Typeface {

inline QFont sized(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The "tovask" title: a rounded bold face where one is installed, else Inter Bold.
inline QFont title(qreal size)
{
    QFont font = sized(size, QFont::Bold);
    font.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Varela Round"), QStringLiteral("M PLUS Rounded 1c"),
                      QStringLiteral("Inter"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    return font;
}

} // namespace Typeface
