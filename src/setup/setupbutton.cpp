/*
 * Draws a rounded push button entirely by itself, in a filled primary or a tinted secondary form,
 * and sizes it from its label. The hint and the painting use the same font, so the text keeps its
 * margins.
 */
#include "setupbutton.h"

#include "ui/palette.h"
#include "ui/typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal padding = 15;
constexpr int leastWidth = 77;
constexpr int plateHeight = 31;
constexpr qreal radius = 10;

} // namespace

SetupButton::SetupButton(const QString &text, bool primary, QWidget *parent) : QAbstractButton(parent), m_primary(primary)
{
    setText(text);
    setFont(Typeface::sized(12.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Layouts neither stretch nor squeeze the button; it keeps the size sizeHint() gives.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SetupButton::sizeHint() const
{
    const qreal label = QFontMetricsF(font()).horizontalAdvance(text());
    // A label 40 wide needs 70 and gets the least width of 77; one 60.2 wide needs 90.2 and gets
    // 91, rounded up so that it is not clipped.
    return {std::max(leastWidth, static_cast<int>(std::ceil(label + 2 * padding))), plateHeight};
}

QSize SetupButton::minimumSizeHint() const
{
    return sizeHint();
}

void SetupButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed follows the design; disabled is dimmed further so it reads as unavailable.
    painter.setOpacity(isDown() ? 0.62 : isEnabled() ? 1.0 : 0.45);
    QColor plate = m_primary ? Palette::ink() : Palette::orange();
    if (!m_primary) {
        // Only this local colour is thinned, leaving the label drawn below at full strength.
        plate.setAlphaF(0.13f);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, plate);
    painter.setPen(m_primary ? QColor(Qt::white) : Palette::ink());
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}
