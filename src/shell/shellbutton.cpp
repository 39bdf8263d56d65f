/*
 * Draws a flat button from the style that the setters fill in, the text, and the enabled and
 * pressed states. Each setter stores its value and asks for a repaint, a new layout or both,
 * depending on what the value affects. paintEvent() gives m_cache those values together with
 * draw() as the callback that does the painting. sizeHint() and draw() work out the symbol, gap
 * and text widths in the same way, so a change to one has to be made in the other.
 */
#include "shellbutton.h"

#include "ui/palette.h"
#include "ui/symbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ShellButton::ShellButton(const QString &text, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
{
    m_style.symbol = symbol;
    m_style.symbolColor = Palette::ink();
    m_style.textColor = Palette::ink();
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key only, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // With minimumSizeHint() equal to sizeHint(), Maximum holds the width at the hint; an owner
    // that wants a wide button sets another policy.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ShellButton::setSymbol(const QString &name)
{
    if (name != m_style.symbol) {
        m_style.symbol = name;
        // Going from no symbol to one widens a row with text by 14 + 5 = 19 at the default size
        // and spacing, so the layout has to ask again.
        updateGeometry();
        update();
    }
}

void ShellButton::setSymbolSize(qreal size)
{
    m_style.symbolSize = size;
    updateGeometry();
    update();
}

void ShellButton::setSymbolColor(const QColor &colour)
{
    if (colour != m_style.symbolColor) {
        m_style.symbolColor = colour;
        update();
    }
}

void ShellButton::setTextColor(const QColor &colour)
{
    if (colour != m_style.textColor) {
        m_style.textColor = colour;
        update();
    }
}

void ShellButton::setArrangement(Arrangement arrangement)
{
    m_style.arrangement = arrangement;
    updateGeometry();
    update();
}

void ShellButton::setFill(const QColor &colour)
{
    if (colour != m_style.fill) {
        m_style.fill = colour;
        update();
    }
}

// The outline is drawn inside the button's rectangle and is not part of sizeHint(), so a repaint
// is enough even when the width changes.
void ShellButton::setOutline(const QColor &colour, qreal width)
{
    if (colour != m_style.outline || width != m_style.outlineWidth) {
        m_style.outline = colour;
        m_style.outlineWidth = width;
        update();
    }
}

void ShellButton::setRadius(qreal radius)
{
    m_style.radius = radius;
    update();
}

void ShellButton::setSpacing(qreal spacing)
{
    m_style.spacing = spacing;
    updateGeometry();
}

void ShellButton::setCentered(bool centered)
{
    m_style.centered = centered;
    update();
}

// The gap counts only when there is both a symbol and a text. With a symbol of 14, a gap of 5, and
// a text 60.4 wide and 16 high, a row asks for 80 + 2 = 82 by 16 + 4 = 20, and a column for 61 + 4
// = 65 by 35 + 4 = 39.
QSize ShellButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal symbolWidth = m_style.symbol.isEmpty() ? 0 : m_style.symbolSize;
    const qreal gap = text().isEmpty() || m_style.symbol.isEmpty() ? 0 : m_style.spacing;
    if (m_style.arrangement == Arrangement::column) {
        return {int(std::ceil(std::max(textWidth, symbolWidth))) + 4,
                int(std::ceil(symbolWidth + gap + metrics.height())) + 4};
    }
    return {int(std::ceil(symbolWidth + gap + textWidth)) + 2, int(std::ceil(std::max(metrics.height(), symbolWidth))) + 4};
}

QSize ShellButton::minimumSizeHint() const
{
    return sizeHint();
}

void ShellButton::paintEvent(QPaintEvent *event)
{
    m_cache.paint(*this, *event, {m_style, text(), font(), isEnabled(), isDown()},
                  [this](QPainter &painter) { draw(painter); });
}

void ShellButton::draw(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Disabled is tested first, so a button disabled while held down gets the fainter look.
    if (!isEnabled()) {
        painter.setOpacity(0.42);
    } else if (isDown()) {
        painter.setOpacity(0.7);
    }
    // A pen paints half its width on each side of the path. Moving the frame in by that half, 1
    // for an outline of 2, keeps the whole line inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(m_style.outlineWidth / 2, m_style.outlineWidth / 2,
                                                 -m_style.outlineWidth / 2, -m_style.outlineWidth / 2);
    if (m_style.fill.alpha() > 0 || m_style.outlineWidth > 0) {
        painter.setBrush(m_style.fill);
        painter.setPen(m_style.outlineWidth > 0 ? QPen(m_style.outline, m_style.outlineWidth)
                                                : QPen(Qt::NoPen));
        painter.drawRoundedRect(frame, m_style.radius, m_style.radius);
    }

    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const bool hasSymbol = !m_style.symbol.isEmpty();
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal symbolWidth = hasSymbol ? m_style.symbolSize : 0;
    const qreal gap = text().isEmpty() || !hasSymbol ? 0 : m_style.spacing;
    // The stack is centred both ways whatever m_style.centered says, and its text is not elided.
    if (m_style.arrangement == Arrangement::column) {
        const qreal total = symbolWidth + gap + metrics.height();
        qreal y = (height() - total) / 2;
        if (hasSymbol) {
            Symbol::draw(painter, m_style.symbol,
                         QRectF((width() - symbolWidth) / 2, y, symbolWidth, symbolWidth),
                         m_style.symbolColor);
            y += symbolWidth + gap;
        }
        painter.setPen(m_style.textColor);
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, text());
        return;
    }
    const qreal total = symbolWidth + gap + textWidth;
    // Starting at 1 uses half of the 2 spare pixels in sizeHint(). At the hinted 82, the text from
    // the example there starts at 20 and has 62 for its 60.4, so it is shown whole.
    qreal x = m_style.centered ? (width() - total) / 2 : 1;
    if (hasSymbol) {
        Symbol::draw(painter, m_style.symbol,
                     QRectF(x, (height() - symbolWidth) / 2, symbolWidth, symbolWidth), m_style.symbolColor);
        x += symbolWidth + gap;
    }
    if (!text().isEmpty()) {
        painter.setPen(m_style.textColor);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - x);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}
