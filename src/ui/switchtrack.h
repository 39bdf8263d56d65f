#pragma once

#include "palette.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

// The capsule of a switch with its round white knob, which sits at the right end, on
// orange, when on. The panel's and the setup view's switches differ in size, off colour
// and shadow, and draw their track with this.
namespace SwitchTrack {

// The knob inside `track`, `inset` from its edges.
inline QRectF knob(const QRectF &track, bool on, qreal inset)
{
    const qreal side = track.height() - 2 * inset;
    return {on ? track.right() - inset - side : track.left() + inset, track.top() + inset, side, side};
}

inline void paint(QPainter &painter, const QRectF &track, bool on, const QColor &off, qreal inset, bool shadow)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Palette::orange() : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const QRectF round = knob(track, on, inset);
    if (shadow) {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(round.translated(0, 0.5));
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(round);
}

} // namespace SwitchTrack
