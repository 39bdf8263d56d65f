#pragma once

#include <QImage>
#include <QString>

class QWidget;

// The non-interactive check of a build: the subsystems' self-checks, the hints derived
// from fabricated service statuses, and the setup view and main panel rendered to PNG
// files at twice their size with layout rules checked on the panel previews.
namespace RenderMode {

// `path` is where the panel preview goes; "setup.png" is written beside it.
// Throws VoiceError with the failed check's message, or the system's error of a write.
void run(const QByteArray &path);

// `widget` drawn off screen at `scale` pixels per point (two for the previews).
QImage render(QWidget &widget, qreal scale = 2);
// The number of amber pixels in the top-right corner where the minimize control sits.
int amberPixels(const QImage &image);

} // namespace RenderMode
