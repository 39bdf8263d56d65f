/*
 * Paints the application icon from back to front on one transparent image. A rounded square is
 * drawn, reduced to its alpha channel and blurred into a shadow; that shadow image then serves as
 * the canvas for the light square and the cat's face. The square is placed in icon pixels, while
 * the face is drawn relative to the square's top left corner, so the painter has to be translated
 * in between.
 */
#include "appicon.h"

#include "ui/catface.h"
#include "ui/palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

constexpr qreal square = 840;
constexpr qreal cornerRadius = 186;
constexpr qreal shadowBlur = 14;
constexpr qreal shadowOffset = 10;

QPainterPath roundedSquare(const QRectF &frame)
{
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    return path;
}

// A Gaussian blur of the alpha channel; the blur radius is taken as twice the standard deviation.
QImage blurredAlpha(const QImage &source, qreal radius)
{
    // A radius of 14 gives a sigma of 7, a reach of 21 and 43 weights; beyond three standard
    // deviations the weights hardly count. The radius must be above zero, since sigma is a
    // divisor.
    const qreal sigma = radius / 2;
    const int reach = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(2 * reach + 1);
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[i + reach] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += kernel[i + reach];
    }
    // With weights that add up to 1, an evenly filled area keeps its alpha: 51 stays 51.
    for (float &weight : kernel) {
        weight /= total;
    }
    const int w = source.width();
    const int h = source.height();
    std::vector<float> alpha(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Reading pixels as QRgb requires a 32-bit source format, which render provides.
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[static_cast<std::size_t>(y) * w + x] = static_cast<float>(qAlpha(line[x]));
        }
    }
    std::vector<float> pass(alpha.size());
    // A Gaussian can be split into a horizontal and a vertical pass, which takes 2 × 43 samples
    // per pixel instead of 43 × 43. Samples beyond the border repeat the edge pixel. `in` and
    // `out` must be different buffers, because a pass still reads neighbours it has already
    // computed.
    const auto blur = [&](const std::vector<float> &in, std::vector<float> &out, bool horizontal) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int i = -reach; i <= reach; ++i) {
                    const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                    sum += kernel[i + reach] * in[static_cast<std::size_t>(sy) * w + sx];
                }
                out[static_cast<std::size_t>(y) * w + x] = sum;
            }
        }
    };
    blur(alpha, pass, true);
    blur(pass, alpha, false);
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = std::clamp(static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y) * w + x])), 0, 255);
            // Black has zero colour channels at every alpha, so this value is already
            // premultiplied as the format demands.
            line[x] = qRgba(0, 0, 0, a);
        }
    }
    return result;
}

// Expects the painter's origin at the square's top left corner. The head comes first because the
// eyes and mouth lie on top of it.
void drawFace(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::orange());
    painter.drawPath(CatFace::head());
    painter.setBrush(Palette::ink());
    painter.drawRoundedRect(CatFace::leftEye(), CatFace::eyeRadius, CatFace::eyeRadius);
    painter.drawRoundedRect(CatFace::rightEye(), CatFace::eyeRadius, CatFace::eyeRadius);
    QPen mouth(Palette::ink(), CatFace::mouthWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    mouth.setMiterLimit(10);
    painter.setPen(mouth);
    // Without this the ink brush would also fill the mouth's path.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(CatFace::mouth());
}

} // namespace

namespace AppIcon {

QImage render()
{
    // (1024 − 840) / 2 leaves 92 pixels on each side, room for the shadow's 21-pixel reach and its
    // shift of 10.
    const qreal inset = (size - square) / 2;
    const QRectF frame(inset, inset, square, square);

    // The shadow: the square's shape, darkened to 20 % black, blurred and moved down.
    QImage shape(size, size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur reads the image.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedSquare(frame.translated(0, shadowOffset)), QColor(0, 0, 0, 51));
    }
    QImage icon = blurredAlpha(shape, shadowBlur);

    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedSquare(frame), QColor::fromRgbF(1.0f, 0.97f, 0.9f));
    painter.translate(frame.topLeft());
    drawFace(painter);
    // Painting has to end before the image is handed out.
    painter.end();
    return icon;
}

} // namespace AppIcon
