/*
 * Draws a checkable button as a label and a switch track, the size hint and the painting sharing
 * the track's measurements so that the layout reserves the room they need.
 */
#include "shellswitch.h"

#include "ui/palette.h"
#include "ui/typeface.h"
#include "ui/switchtrack.h"

#include <QPainter>

namespace {
constexpr qreal trackWidth = 30;
constexpr qreal trackHeight = 17;
} // namespace

ShellSwitch::ShellSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Typeface::sized(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ShellSwitch::sizeHint() const
{
    // For a label 100 wide this gives 100 + 30 + 12 = 142. paintEvent() then leaves the label 142
    // - 30 - 8 = 104, so it is elided only when the widget is narrower than its hint.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + int(trackWidth) + 12, std::max(metrics.height(), int(trackHeight) + 3)};
}

QSize ShellSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void ShellSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.42);
    }
    painter.setFont(font());
    painter.setPen(Palette::ink());
    const QRectF label(0, 0, width() - trackWidth - 8, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));

    // At that width the track runs from 111 to 141, one pixel short of the edge.
    const QRectF track(width() - trackWidth - 1, (height() - trackHeight) / 2, trackWidth, trackHeight);
    QColor off = Palette::ink();
    off.setAlphaF(0.14f);
    SwitchTrack::paint(painter, track, isChecked(), off, 1.5, true);
}
