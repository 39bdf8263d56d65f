#pragma once

#include <QFont>

// The setup view's sizes are in device-independent pixels (the design's points); Qt's
// point sizes assume 72 of them per 96 pixels.
namespace SetupFont {

inline QFont sized(QFont base, qreal size, QFont::Weight weight = QFont::Normal)
{
    base.setPointSizeF(size * 72.0 / 96.0);
    base.setWeight(weight);
    return base;
}

} // namespace SetupFont
