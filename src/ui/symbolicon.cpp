/*
 * Serves an icon from pixmaps drawn on demand. Both painting and plain pixmap requests end in
 * scaledPixmap, which looks for a kept image by side, ratio and mode and otherwise has the symbol
 * drawn. The on/off state is passed along but has no influence on the result, and is therefore not
 * part of the key.
 */
#include "symbolicon.h"

#include "symbol.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The sizes a tray or a menu usually asks for; others are drawn as asked too.
const QList<QSize> usualSizes = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};

} // namespace

SymbolIcon::SymbolIcon(QString name, QColor tint, QColor outline)
    : m_name(std::move(name)), m_tint(tint), m_outline(outline)
{
}

void SymbolIcon::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // Painting asks for device pixels, so the logical rectangle is multiplied by the device's
    // ratio, or by 1 when the painter has no device.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = scaledPixmap(rect.size() * scale, mode, state, scale);
    // The target takes the image's own logical size, so the square is centred rather than
    // stretched: in a 20 × 16 rectangle it stays 16 × 16.
    QRect target(QPoint(), image.deviceIndependentSize().toSize());
    target.moveCenter(rect.center());
    painter->drawPixmap(target, image);
}

QPixmap SymbolIcon::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

// `size` is in device pixels, as QIcon asks.
QPixmap SymbolIcon::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // Back to logical pixels, because Symbol::pixmap multiplies by the ratio again: 44 device
    // pixels at a ratio of 2 give a side of 22.
    const int side = static_cast<int>(std::lround(std::min(size.width(), size.height()) / scale));
    if (side <= 0) {
        return {};
    }
    const auto key =
        std::make_tuple(side, static_cast<int>(std::lround(scale * 100)), static_cast<int>(mode));
    if (const auto found = m_drawn.find(key); found != m_drawn.end()) {
        return found->second;
    }
    QPixmap image;
    if (mode == QIcon::Normal || mode == QIcon::Active) {
        image = Symbol::pixmap(m_name, side, m_tint, scale, m_outline);
    } else {
        // Disabled and selected looks come from the style, as for any icon with one image.
        image = scaledPixmap(size, QIcon::Normal, state, scale);
        // Without a style, the normal image stands in for the other modes.
        if (const QStyle *style = QApplication::style()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            image = style->generatedIconPixmap(mode, image, &option);
        }
    }
    m_drawn.emplace(key, image);
    return image;
}

QSize SymbolIcon::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    // Symbols are square, so the shorter side decides.
    const int side = std::min(size.width(), size.height());
    return {side, side};
}

QList<QSize> SymbolIcon::availableSizes(QIcon::Mode, QIcon::State)
{
    return usualSizes;
}

QIconEngine *SymbolIcon::clone() const
{
    // The copy brings the kept images with it; pixmaps share their data, so this costs little.
    return new SymbolIcon(*this);
}

QString SymbolIcon::key() const
{
    return QStringLiteral("SymbolIcon");
}
