#include "shellbutton.h"

#include "ui/palette.h"
#include "ui/symbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ShellButton::ShellButton(const QString &text, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolColor(Palette::ink()), m_textColor(Palette::ink())
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ShellButton::setSymbol(const QString &name)
{
    if (name != m_symbol) {
        m_symbol = name;
        updateGeometry();
        update();
    }
}

void ShellButton::setSymbolSize(qreal size)
{
    m_symbolSize = size;
    updateGeometry();
    update();
}

void ShellButton::setSymbolColor(const QColor &colour)
{
    if (colour != m_symbolColor) {
        m_symbolColor = colour;
        update();
    }
}

void ShellButton::setTextColor(const QColor &colour)
{
    if (colour != m_textColor) {
        m_textColor = colour;
        update();
    }
}

void ShellButton::setArrangement(Arrangement arrangement)
{
    m_arrangement = arrangement;
    updateGeometry();
    update();
}

void ShellButton::setFill(const QColor &colour)
{
    if (colour != m_fill) {
        m_fill = colour;
        update();
    }
}

void ShellButton::setOutline(const QColor &colour, qreal width)
{
    if (colour != m_outline || width != m_outlineWidth) {
        m_outline = colour;
        m_outlineWidth = width;
        update();
    }
}

void ShellButton::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void ShellButton::setSpacing(qreal spacing)
{
    m_spacing = spacing;
    updateGeometry();
}

void ShellButton::setCentered(bool centered)
{
    m_centered = centered;
    update();
}

QSize ShellButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal symbolWidth = m_symbol.isEmpty() ? 0 : m_symbolSize;
    const qreal gap = text().isEmpty() || m_symbol.isEmpty() ? 0 : m_spacing;
    if (m_arrangement == Arrangement::column) {
        return {int(std::ceil(std::max(textWidth, symbolWidth))) + 4,
                int(std::ceil(symbolWidth + gap + metrics.height())) + 4};
    }
    return {int(std::ceil(symbolWidth + gap + textWidth)) + 2, int(std::ceil(std::max(metrics.height(), symbolWidth))) + 4};
}

QSize ShellButton::minimumSizeHint() const
{
    return sizeHint();
}

void ShellButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.42);
    } else if (isDown()) {
        painter.setOpacity(0.7);
    }
    const QRectF frame = QRectF(rect()).adjusted(m_outlineWidth / 2, m_outlineWidth / 2, -m_outlineWidth / 2,
                                                 -m_outlineWidth / 2);
    if (m_fill.alpha() > 0 || m_outlineWidth > 0) {
        painter.setBrush(m_fill);
        painter.setPen(m_outlineWidth > 0 ? QPen(m_outline, m_outlineWidth) : QPen(Qt::NoPen));
        painter.drawRoundedRect(frame, m_radius, m_radius);
    }

    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const bool hasSymbol = !m_symbol.isEmpty();
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal symbolWidth = hasSymbol ? m_symbolSize : 0;
    const qreal gap = text().isEmpty() || !hasSymbol ? 0 : m_spacing;
    if (m_arrangement == Arrangement::column) {
        const qreal total = symbolWidth + gap + metrics.height();
        qreal y = (height() - total) / 2;
        if (hasSymbol) {
            Symbol::draw(painter, m_symbol, QRectF((width() - symbolWidth) / 2, y, symbolWidth, symbolWidth),
                         m_symbolColor);
            y += symbolWidth + gap;
        }
        painter.setPen(m_textColor);
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, text());
        return;
    }
    const qreal total = symbolWidth + gap + textWidth;
    qreal x = m_centered ? (width() - total) / 2 : 1;
    if (hasSymbol) {
        Symbol::draw(painter, m_symbol, QRectF(x, (height() - symbolWidth) / 2, symbolWidth, symbolWidth), m_symbolColor);
        x += symbolWidth + gap;
    }
    if (!text().isEmpty()) {
        painter.setPen(m_textColor);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - x);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}
