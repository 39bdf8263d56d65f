#pragma once

#include <QRectF>

#include <optional>

// The geometry of one opening of the popover: the screen it opened on and how tall the
// panel's body may grow there.
struct MenuPresentation
{
    QRectF display;
    double bodyHeightLimit = 600;

    // `visibleHeight` is the height of the screen's available area (without panels and docks).
    MenuPresentation(const QRectF &display, double visibleHeight);

    // The exact height of the panel's body area.
    static double bodyHeight(double limit, bool settings);
    // The popover must close when its window is now on another screen (or on none).
    bool shouldDismiss(const std::optional<QRectF> &frame) const;

    bool operator==(const MenuPresentation &) const = default;
};
