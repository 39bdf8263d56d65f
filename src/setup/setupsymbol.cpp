/*
 * Paints a symbol in a fixed square, with each coordinate a fraction of the side, so one drawing
 * serves all sizes. set() repaints only on a real change; paintEvent() picks the shape by name,
 * and a name it does not know comes out as the plain ring.
 */
#include "setupsymbol.h"

#include <QPainter>
#include <QPainterPath>

SetupSymbol::SetupSymbol(const QString &name, QColor tint, int size, QWidget *parent)
    : QWidget(parent), m_name(name), m_tint(tint)
{
    setFixedSize(size, size);
}

void SetupSymbol::set(const QString &name, QColor tint)
{
    if (name != m_name || tint != m_tint) {
        m_name = name;
        m_tint = tint;
        update();
    }
}

void SetupSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = width();
    if (m_name == QStringLiteral("cat.fill")) {
        // A round face with two pointed ears.
        QPainterPath face;
        face.addEllipse(QRectF(s * 0.1, s * 0.28, s * 0.8, s * 0.66));
        QPainterPath ears;
        ears.moveTo(s * 0.14, s * 0.52);
        ears.lineTo(s * 0.2, s * 0.06);
        ears.lineTo(s * 0.46, s * 0.32);
        ears.closeSubpath();
        ears.moveTo(s * 0.86, s * 0.52);
        ears.lineTo(s * 0.8, s * 0.06);
        ears.lineTo(s * 0.54, s * 0.32);
        ears.closeSubpath();
        // Uniting makes one outline. If the ears were merely added to the face's path, the default
        // odd-even fill would leave holes where they overlap.
        painter.fillPath(face.united(ears), m_tint);
        return;
    }
    // The stroke below is centred on this outline: at size 50 the ring starts at 3 and half the
    // stroke is 2, so it stays inside.
    const QRectF ring(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    if (m_name == QStringLiteral("checkmark.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawEllipse(ring);
        QPen tick(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(s * 0.3, s * 0.52);
        mark.lineTo(s * 0.44, s * 0.66);
        mark.lineTo(s * 0.7, s * 0.36);
        painter.drawPath(mark);
    } else {
        painter.setPen(QPen(m_tint, s * 0.08));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
    }
}
