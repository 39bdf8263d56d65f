#include "meetingsymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace MeetingSymbols {

QPixmap calendar(int size, const QColor &tint, qreal pixelRatio)
{
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    const QRectF page(1.5 * unit, 2.5 * unit, 13 * unit, 12 * unit);
    painter.setPen(QPen(tint, 1.4 * unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(page, 2.2 * unit, 2.2 * unit);
    QPainterPath band;
    band.addRoundedRect(page, 2.2 * unit, 2.2 * unit);
    painter.save();
    painter.setClipRect(QRectF(page.left(), page.top(), page.width(), 3.2 * unit));
    painter.fillPath(band, tint);
    painter.restore();
    painter.setPen(QPen(tint, 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5 * unit, 1 * unit), QPointF(5 * unit, 3.5 * unit));
    painter.drawLine(QPointF(11 * unit, 1 * unit), QPointF(11 * unit, 3.5 * unit));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawEllipse(QPointF((4.8 + 3.2 * column) * unit, (8.4 + 3 * row) * unit), 0.85 * unit, 0.85 * unit);
        }
    }
    return pixmap;
}

void circle(QPainter &painter, const QRectF &box, const QColor &tint, bool checked)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
        QPainterPath tick;
        tick.moveTo(ring.left() + side * 0.28, ring.top() + side * 0.52);
        tick.lineTo(ring.left() + side * 0.44, ring.top() + side * 0.67);
        tick.lineTo(ring.left() + side * 0.72, ring.top() + side * 0.35);
        painter.setPen(QPen(Qt::white, side * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(tint, side * 0.08));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring.adjusted(side * 0.06, side * 0.06, -side * 0.06, -side * 0.06));
    }
    painter.restore();
}

} // namespace MeetingSymbols
