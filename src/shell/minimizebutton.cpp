/*
 * Draws a round amber button with a minus sign, passing the drawing through a paint cache keyed by
 * whether the button is held down.
 */
#include "minimizebutton.h"
#include "ui/palette.h"

#include "ui/symbol.h"

#include <QPainter>

MinimizeButton::MinimizeButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(28, 28);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Minimize to menu bar"));
    setObjectName(QStringLiteral("tovask.menu.minimize"));
}

void MinimizeButton::paintEvent(QPaintEvent *event)
{
    // Besides the size, which is fixed, isDown() is the only state of the button that draw()
    // reads, so it serves as the key.
    m_cache.paint(*this, *event, isDown(), [this](QPainter &painter) { draw(painter); });
}

void MinimizeButton::draw(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setOpacity(0.8);
    }
    // Centred in the 28 × 28 frame: 14 - 9.5 starts the disc at 4.5.
    const QRectF disc(width() / 2.0 - 9.5, height() / 2.0 - 9.5, 19, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::amber());
    painter.drawEllipse(disc);
    Symbol::draw(painter, QStringLiteral("minus"), QRectF(width() / 2.0 - 5.5, height() / 2.0 - 5.5, 11, 11), Palette::amberGlyph());
}
