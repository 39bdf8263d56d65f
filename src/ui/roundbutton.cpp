/*
 * Measures and paints a push button by hand, without calling the style. The size hint and the
 * painting add up the same text, icon and gap, so a change to one has to be made in the other too.
 * The kind chosen at construction selects the colours, and each paint adjusts them for the
 * disabled, pressed and focused states.
 */
#include "roundbutton.h"

#include "palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal radius = 6;
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 5;
constexpr int iconGap = 6;

} // namespace

RoundButton::RoundButton(const QString &text, Kind kind, QWidget *parent) : QPushButton(text, parent), m_kind(kind)
{
    // In a dialog a push button is otherwise auto-default and could take the Enter key merely by
    // having focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

QSize RoundButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text 40 wide with a 16-pixel icon asks for 40 + 24 + 16 + 6 = 86.
    int width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    if (!icon().isNull()) {
        width += iconSize().width() + iconGap;
    }
    return {width, metrics.height() + 2 * verticalPadding};
}

QSize RoundButton::minimumSizeHint() const
{
    // Nothing is elided when painting, so layouts may not go below the full hint.
    return sizeHint();
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool prominent = m_kind == Kind::prominent;
    QColor fill = prominent ? Palette::ink() : QColor(Qt::white);
    QColor ink = prominent ? QColor(Qt::white) : m_kind == Kind::destructive ? Palette::red() : Palette::ink();
    if (!isEnabled()) {
        // A prominent button gets a paler fill and translucent text; the other kinds fade as a
        // whole, outline and icon included, through the painter's opacity.
        if (prominent) {
            fill = Palette::muted().lighter(150);
            ink.setAlpha(170);
        } else {
            painter.setOpacity(0.5);
        }
    } else if (isDown()) {
        fill = prominent ? Palette::ink().lighter(140) : Palette::paper().darker(108);
    }
    QPainterPath shape;
    // A pen is centred on its path, so the half-pixel inset keeps the 1-pixel outline inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.strokePath(shape, QPen(Palette::orange(), 1.5));
    } else if (!prominent) {
        painter.strokePath(shape, QPen(QColor(0, 0, 0, 40), 1));
    }

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const bool withIcon = !icon().isNull();
    const int total = textWidth + (withIcon ? iconSize().width() + iconGap : 0);
    // At the hinted width of 86 the content takes 62, which leaves x = 12, the horizontal padding.
    int x = (width() - total) / 2;
    if (withIcon) {
        const QRect place(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height());
        icon().paint(&painter, place);
        x += iconSize().width() + iconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
