/*
 * Makes the line from a frame's filled background rather than a frame shape.
 */
#pragma once

#include "palette.h"

#include <QFrame>

// A one-pixel separator line across the panel.
inline QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this the frame would not fill itself with the Window colour set below.
    line->setAutoFillBackground(true);
    QColor colour = Palette::ink();
    colour.setAlphaF(0.12f);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, colour);
    line->setPalette(colours);
    return line;
}
