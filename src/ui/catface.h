#pragma once

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <QTransform>

#include <algorithm>

// The cat's face as the application icon draws it, on an 840 × 840 canvas with the
// origin at the top-left and y growing downwards. The tray symbol and the icon both
// draw from these shapes so that they always look alike.
namespace CatFace {

inline constexpr qreal canvas = 840;
inline constexpr qreal mouthWidth = 30;

inline QPainterPath head()
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(148, 380);
    path.lineTo(165, 188);
    path.quadTo(166, 149, 200, 174);
    path.lineTo(332, 266);
    path.quadTo(420, 242, 508, 266);
    path.lineTo(640, 174);
    path.quadTo(674, 149, 675, 188);
    path.lineTo(692, 380);
    path.cubicTo(818, 777, 22, 777, 148, 380);
    path.closeSubpath();
    return path;
}

inline QRectF leftEye()
{
    return {274, 402, 42, 70};
}
inline QRectF rightEye()
{
    return {524, 402, 42, 70};
}
inline constexpr qreal eyeRadius = 21;

// An open curve, stroked `mouthWidth` wide with round caps.
inline QPainterPath mouth()
{
    QPainterPath path;
    path.moveTo(352, 507);
    path.quadTo(420, 605, 488, 507);
    return path;
}

// The face as one shape, the way the one-colour symbols show it: the head with the eyes
// and the mouth cut out, centred in a square of `side` and filling it but for a margin
// of 1/48 of the side all round.
inline QPainterPath silhouette(qreal side)
{
    QPainterPath eyes;
    eyes.addRoundedRect(leftEye(), eyeRadius, eyeRadius);
    eyes.addRoundedRect(rightEye(), eyeRadius, eyeRadius);
    QPainterPathStroker stroker;
    stroker.setWidth(mouthWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath face = head().subtracted(eyes).subtracted(stroker.createStroke(mouth()).simplified());
    const QRectF bounds = face.boundingRect();
    const qreal scale = side * 23 / 24 / std::max(bounds.width(), bounds.height());
    QTransform fit;
    fit.translate(side / 2, side / 2);
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    return fit.map(face);
}

} // namespace CatFace
