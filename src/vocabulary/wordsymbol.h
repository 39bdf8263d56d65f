#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

// The few symbols the vocabulary window shows ("cat.fill", "arrow.clockwise",
// "textformat.abc", "pencil", "plus"), drawn as tinted vector shapes.
namespace WordSymbol {

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour);
// A crisp icon of `size` pixels square, drawn at twice that for high-density screens.
QIcon icon(const QString &name, const QColor &colour, int size);

} // namespace WordSymbol
