#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The few symbols the picker shows, drawn at any size and tint.
namespace MeetingSymbols {

// "calendar": a page with a header band and two binding rings.
QPixmap calendar(int size, const QColor &tint, qreal pixelRatio);
// "checkmark.circle.fill" when `checked`, else the outline "circle".
void circle(QPainter &painter, const QRectF &box, const QColor &tint, bool checked);

} // namespace MeetingSymbols
