/*
 * Paints the row through a cache: a paint event hands the cache the text, dot colour, font and
 * pressed state, and draw() runs when no kept picture fits them. The layout is fixed by the
 * 40-pixel height, and only the text gives way when the row is narrow.
 */
#include "statusrow.h"

#include "ui/palette.h"
#include "ui/typeface.h"

#include <QPainter>

StatusRow::StatusRow(QWidget *parent) : QAbstractButton(parent), m_dot(Palette::orange())
{
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Typeface::sized(13, QFont::Medium));
}

void StatusRow::setDot(const QColor &colour)
{
    if (colour != m_dot) {
        m_dot = colour;
        update();
    }
}

void StatusRow::paintEvent(QPaintEvent *event)
{
    // Whatever draw() reads from the row must also be in this tuple, or a change to it could leave
    // the old picture showing.
    m_cache.paint(*this, *event, {text(), m_dot, font(), isDown()}, [this](QPainter &painter) { draw(painter); });
}

void StatusRow::draw(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        // Set before the first shape, so the whole row fades while pressed.
        painter.setOpacity(0.75);
    }
    QColor wash = Palette::ink();
    wash.setAlphaF(0.047f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);

    constexpr qreal padding = 11;
    constexpr qreal spacing = 9;
    const qreal middle = height() / 2.0;
    painter.setBrush(m_dot);
    painter.drawEllipse(QRectF(padding, middle - 3.5, 7, 7));

    const QRectF cap(width() - padding - 27, middle - 11, 27, 22);
    const qreal textLeft = padding + 7 + spacing;
    painter.setPen(Palette::ink());
    painter.setFont(font());
    // The text gets what the dot and cap leave: from 27 (11 + 7 + 9) to 9 before the cap, so a
    // 300-pixel row gives it 226.
    const QRectF textBox(textLeft, 0, cap.left() - spacing - textLeft, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textBox.width()));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 26));
    painter.drawRoundedRect(cap.translated(0, 1), 5, 5);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(cap, 5, 5);
    painter.setPen(Palette::ink());
    // A key named by a word ("Alt") rather than a glyph is set smaller so that it fits the cap.
    const QString key = tr("⌥");
    qreal size = 16;
    // Steps down from 16 until the key fits 21 pixels (27 - 6), stopping at 9 even if it is still
    // too wide.
    while (size > 9 && QFontMetricsF(Typeface::sized(size, QFont::Medium)).horizontalAdvance(key) > cap.width() - 6) {
        --size;
    }
    painter.setFont(Typeface::sized(size, QFont::Medium));
    painter.drawText(cap, Qt::AlignCenter, key);
}
