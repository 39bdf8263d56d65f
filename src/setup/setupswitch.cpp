/*
 * Shows a checkable button as a label on the left and a switch track at the right edge. The base
 * class holds the text and the checked state; painting and knob() both work out the track from the
 * widget's current size, so they agree on where it is.
 */
#include "setupswitch.h"

#include "ui/palette.h"
#include "ui/switchtrack.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal spacing = 10;
constexpr qreal trackWidth = 34;
constexpr qreal trackHeight = 20;
constexpr qreal inset = 2;

} // namespace

SetupSwitch::SetupSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // toggled fires for changes made by code as well as by clicks, so the spoken state follows
    // both. The direct call below covers the initial off state, which no signal announces.
    connect(this, &QAbstractButton::toggled, this, &SetupSwitch::describe);
    describe();
}

void SetupSwitch::describe()
{
    setAccessibleDescription(isChecked() ? tr("On") : tr("Off"));
}

QSize SetupSwitch::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // A label 60 wide gives 60 + 10 + 34 = 104.
    const qreal width = metrics.horizontalAdvance(text()) + spacing + trackWidth;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(std::max(trackHeight, metrics.height())))};
}

QSize SetupSwitch::minimumSizeHint() const
{
    return sizeHint();
}

QRectF SetupSwitch::track() const
{
    return {width() - trackWidth, (height() - trackHeight) / 2.0, trackWidth, trackHeight};
}

QRectF SetupSwitch::knob() const
{
    return SwitchTrack::knob(track(), isChecked(), inset);
}

void SetupSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRectF(0, 0, width() - trackWidth - spacing, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    QColor off = Palette::ink();
    off.setAlphaF(0.23f);
    SwitchTrack::paint(painter, track(), isChecked(), off, inset, false);
}
