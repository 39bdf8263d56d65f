/*
 * Draws small symbols by name, with shapes measured in fractions of the given box so that they
 * scale with it. paint sets a solid brush and no pen, then calls the function that belongs to the
 * name: cat and pencil fill with that brush, the others set up the painter for themselves. icon
 * runs paint on a transparent pixmap and wraps the result. Painter changes made on the way end
 * with paint, which saves and restores the state.
 */
#include "wordsymbol.h"

#include "wordstyle.h"

#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace WordSymbol {

namespace {

// A cat's face: round head, two pointed ears.
void cat(QPainter &painter, const QRectF &box)
{
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    QPainterPath face;
    face.addEllipse(QPointF(c.x(), c.y() + s * 0.08), s * 0.42, s * 0.36);
    QPainterPath ears;
    ears.moveTo(c.x() - s * 0.42, c.y() - s * 0.02);
    ears.lineTo(c.x() - s * 0.36, c.y() - s * 0.46);
    ears.lineTo(c.x() - s * 0.08, c.y() - s * 0.22);
    ears.closeSubpath();
    ears.moveTo(c.x() + s * 0.42, c.y() - s * 0.02);
    ears.lineTo(c.x() + s * 0.36, c.y() - s * 0.46);
    ears.lineTo(c.x() + s * 0.08, c.y() - s * 0.22);
    ears.closeSubpath();
    // The ears overlap the head. Under a path's default odd-even fill, one path holding both would
    // leave the overlaps blank; united merges them into one outline.
    painter.drawPath(face.united(ears));
}

void clockwiseArrow(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal s = std::min(box.width(), box.height());
    const QRectF ring(box.center().x() - s * 0.34, box.center().y() - s * 0.34, s * 0.68, s * 0.68);
    painter.setPen(QPen(colour, std::max(1.2, s * 0.1), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs from
    // 100 degrees through 290 to 390, which is 30, leaving a gap of 70 degrees at the upper right.
    painter.drawArc(ring, 100 * 16, 290 * 16);
    // Arrowhead at the arc's start, pointing clockwise.
    const qreal angle = qDegreesToRadians(100.0);
    // The point on the ring at 100 degrees, just left of the top. Sine is subtracted because y
    // grows downwards. The head reaches from here to the right, into the gap.
    const QPointF tip(ring.center().x() + std::cos(angle) * ring.width() / 2,
                      ring.center().y() - std::sin(angle) * ring.height() / 2);
    QPainterPath head;
    head.moveTo(tip + QPointF(s * 0.2, 0));
    head.lineTo(tip + QPointF(-s * 0.02, -s * 0.17));
    head.lineTo(tip + QPointF(-s * 0.02, s * 0.17));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(head);
}

void letters(QPainter &painter, const QRectF &box, const QColor &colour)
{
    QFont font = WordStyle::font(std::max(6, int(box.height() * 0.62)), QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("abc"));
    const qreal y = box.bottom() - box.height() * 0.12;
    painter.setPen(QPen(colour, std::max(1.0, box.height() * 0.06), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.left() + box.width() * 0.08, y), QPointF(box.right() - box.width() * 0.08, y));
}

void pencil(QPainter &painter, const QRectF &box)
{
    const qreal s = std::min(box.width(), box.height());
    painter.save();
    // With the origin at the centre, the pencil is drawn upright, and the 45 degree turn brings
    // its point to the lower left.
    painter.translate(box.center());
    painter.rotate(45);
    const qreal w = s * 0.2;
    QPainterPath body;
    body.addRoundedRect(QRectF(-w / 2, -s * 0.45, w, s * 0.68), w * 0.2, w * 0.2);
    QPainterPath tip;
    // The body ends at 0.23 of s and the point starts at 0.27, so a thin gap separates them: 4
    // units when s is 100.
    tip.moveTo(-w / 2, s * 0.27);
    tip.lineTo(w / 2, s * 0.27);
    tip.lineTo(0, s * 0.47);
    tip.closeSubpath();
    painter.drawPath(body.united(tip));
    painter.restore();
}

void plus(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal s = std::min(box.width(), box.height());
    // The lower bound keeps the stroke visible at small sizes; it takes over when s is below 10.
    painter.setPen(QPen(colour, std::max(1.4, s * 0.14), Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    painter.drawLine(QPointF(c.x() - s * 0.34, c.y()), QPointF(c.x() + s * 0.34, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - s * 0.34), QPointF(c.x(), c.y() + s * 0.34));
}

} // namespace

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A name outside this chain draws nothing, so icon returns a blank icon for it.
    if (name == u"cat.fill") {
        cat(painter, box);
    } else if (name == u"arrow.clockwise") {
        clockwiseArrow(painter, box, colour);
    } else if (name == u"textformat.abc") {
        letters(painter, box, colour);
    } else if (name == u"pencil") {
        pencil(painter, box);
    } else if (name == u"plus") {
        plus(painter, box, colour);
    }
    painter.restore();
}

QIcon icon(const QString &name, const QColor &colour, int size)
{
    // Size 16 gives 32 by 32 real pixels. With the ratio of 2 the painter still works in 16 by 16
    // units, which is why paint gets the plain size.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size), name, colour);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    // Without a pixmap for the disabled state Qt would derive a greyed one; this keeps the given
    // colour.
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace WordSymbol
