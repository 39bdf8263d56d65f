/*
 * Works out how tall the panel's body may be on a screen, and whether a change of that screen has
 * to close the popover.
 */
#include "menupresentation.h"

#include <algorithm>
#include <cmath>

// A visible height of 1080 gives a limit of 952; from 188 down the limit stays at 60.
MenuPresentation::MenuPresentation(const QRectF &screen, double visibleHeight)
    : display(screen), bodyHeightLimit(std::max(std::floor(visibleHeight) - 128, 60.0))
{
}

double MenuPresentation::bodyHeight(double limit, bool settings)
{
    return std::min(settings ? 520.0 : 320.0, limit);
}

bool MenuPresentation::shouldDismiss(const std::optional<QRectF> &frame) const
{
    // Exact comparison on purpose: any change of the screen's frame counts.
    return !frame || frame->x() != display.x() || frame->y() != display.y() || frame->width() != display.width() ||
           frame->height() != display.height();
}
