#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The symbol images the windows show ("cat.fill", "mic.fill", "gearshape", …), each drawn
// with painter paths in one colour, so they stay sharp at any scale and follow the tint.
namespace Symbol {

// Whether `name` is one of the symbols drawn here.
bool known(const QString &name);
// Draws the symbol into `box` (square is best); unknown names draw nothing. With a valid
// `outline` the shape is drawn a little smaller inside a thin ring of that colour, so it
// stays visible on a background of its own tint.
void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &tint,
          const QColor &outline = QColor());
// The symbol on a transparent square of `size` device-independent pixels.
QPixmap pixmap(const QString &name, int size, const QColor &tint, qreal devicePixelRatio = 1,
               const QColor &outline = QColor());
// The symbol as an icon, each size drawn when first asked for (the usual tray and menu
// sizes are the ones it offers).
QIcon icon(const QString &name, const QColor &tint, const QColor &outline = QColor());

} // namespace Symbol
