#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cmath>

// What a widget last painted, kept as a pixmap at its pixel ratio and drawn again while
// the state it was painted from, its size and its ratio are unchanged. A window shown
// again and again then costs one copy per widget instead of shaping text and filling
// anti-aliased paths anew.
//
// `State` is whatever the painting depends on, compared with ==.
template <typename State> class PaintCache final
{
public:
    // Paints `widget` with `draw(QPainter &)`, from the pixmap when it still holds `state`.
    template <typename Draw> void paint(QWidget &widget, const State &state, const Draw &draw)
    {
        QPainter target(&widget);
        const qreal ratio = widget.devicePixelRatioF();
        // At a fractional ratio a widget's edges fall between device pixels, where a
        // copied pixmap would not match what is drawn in place.
        if (ratio != std::floor(ratio)) {
            draw(target);
            return;
        }
        const QSize size = widget.size() * ratio;
        if (m_pixmap.isNull() || m_pixmap.size() != size || m_pixmap.devicePixelRatio() != ratio ||
            !(m_state == state)) {
            m_pixmap = QPixmap(size);
            m_pixmap.setDevicePixelRatio(ratio);
            m_pixmap.fill(Qt::transparent);
            QPainter painter(&m_pixmap);
            painter.setFont(widget.font());
            draw(painter);
            m_state = state;
        }
        target.drawPixmap(0, 0, m_pixmap);
    }

private:
    State m_state{};
    QPixmap m_pixmap;
};
