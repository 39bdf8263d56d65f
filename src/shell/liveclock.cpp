/*
 * Shows the time elapsed since a start moment, with the digits in equal cells so that they do not
 * shift as they change. The text is worked out from the current time at each use and not stored;
 * the timer runs only between the show and hide events. sizeHint() and paintEvent() must measure
 * alike, by cell() for digits and the colon's own width, or the text would not fit.
 */
#include "liveclock.h"

#include "ui/palette.h"
#include "ui/typeface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

LiveClock::LiveClock(QWidget *parent) : QWidget(parent), m_started(QDateTime::currentDateTime())
{
    setFont(Typeface::sized(14, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Four looks a second, so that a new second appears about 250 ms late at most.
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QSize before = sizeHint();
        update();
        if (sizeHint() != before) {
            updateGeometry();
        }
    });
}

// 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "1:02:05"; 65 seconds give
// "1:05". A start in the future counts as zero and shows "0:00".
QString LiveClock::format(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString rest = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

void LiveClock::setStart(const QDateTime &started)
{
    if (started != m_started) {
        m_started = started;
        // Another start can change the number of digits, and with it the width.
        updateGeometry();
        update();
    }
}

QString LiveClock::text() const
{
    return format(m_started.secsTo(QDateTime::currentDateTime()));
}

// The width of the widest digit in the current font, since digits need not be equally wide.
qreal LiveClock::cell() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

QSize LiveClock::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QString shown = text();
    const qreal colonWidth = metrics.horizontalAdvance(QLatin1Char(':'));
    const auto colons = shown.count(QLatin1Char(':'));
    const auto digits = static_cast<qreal>(shown.size() - colons);
    // "1:02:05" takes five cells and two colons, rounded up, plus one spare pixel.
    return {int(std::ceil(cell() * digits + colonWidth * static_cast<qreal>(colons))) + 1, int(std::ceil(metrics.height()))};
}

QSize LiveClock::minimumSizeHint() const
{
    return sizeHint();
}

void LiveClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(Palette::ink());
    const QFontMetricsF metrics(font());
    const QString shown = text();
    // Right-aligned, so a growing text extends to the left as the layout allows.
    qreal width = 0;
    for (const QChar c : shown) {
        width += c == QLatin1Char(':') ? metrics.horizontalAdvance(c) : cell();
    }
    qreal x = this->width() - width;
    for (const QChar c : shown) {
        const qreal w = c == QLatin1Char(':') ? metrics.horizontalAdvance(c) : cell();
        // Centred in its cell, a narrow digit leaves its neighbours where they are.
        painter.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, QString(c));
        x += w;
    }
}

void LiveClock::showEvent(QShowEvent *)
{
    m_timer.start();
}

void LiveClock::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
