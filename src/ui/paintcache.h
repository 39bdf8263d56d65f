#pragma once

#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>

// What a widget last painted, kept as an image and drawn again while the state it was
// painted from and what lay beneath it are unchanged. A window shown again and again
// then costs one copy per widget instead of shaping text and filling anti-aliased paths
// anew.
//
// The picture is painted over a copy of the pixels beneath the widget, so it blends
// exactly as painting in place does (text over opaque pixels is blended differently from
// text over transparent ones). `State` is whatever the painting depends on, compared
// with ==.
template <typename State> class PaintCache final
{
public:
    // Paints `widget` for `event` with `draw(QPainter &)`, from the kept picture when it
    // still holds `state` over the same pixels.
    template <typename Draw>
    void paint(QWidget &widget, const QPaintEvent &event, const State &state, const Draw &draw)
    {
        QPainter target(&widget);
        QPaintEngine *engine = target.paintEngine();
        QPaintDevice *device = engine != nullptr ? engine->paintDevice() : nullptr;
        auto *pixels = device != nullptr && device->devType() == QInternal::Image ? static_cast<QImage *>(device)
                                                                                    : nullptr;
        // Whole device pixels only, on an image whose pixels can be read, for a paint of
        // the whole widget (beneath a part, the rest still shows the last frame).
        const QTransform transform = target.deviceTransform();
        const qreal ratio = transform.m11();
        const QRect area = transform.mapRect(QRectF(widget.rect())).toAlignedRect();
        const bool whole = pixels != nullptr && transform.type() <= QTransform::TxScale &&
                           transform.m22() == ratio && ratio == std::floor(ratio) &&
                           transform.dx() == std::floor(transform.dx()) &&
                           transform.dy() == std::floor(transform.dy()) && pixels->rect().contains(area) &&
                           area.size() == widget.size() * ratio && event.region().contains(widget.rect()) &&
                           event.region().rectCount() == 1;
        if (!whole) {
            draw(target);
            return;
        }
        QImage beneath = pixels->copy(area);
        if (m_picture.isNull() || !(m_state == state) || beneath != m_beneath) {
            m_beneath = beneath;
            m_picture = std::move(beneath);
            m_picture.setDevicePixelRatio(ratio);
            QPainter painter(&m_picture);
            painter.setFont(widget.font());
            draw(painter);
            m_state = state;
        }
        target.drawImage(0, 0, m_picture);
    }

private:
    State m_state{};
    QImage m_beneath;
    QImage m_picture;
};
