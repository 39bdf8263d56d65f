/*
 * Draws a ring of eight fading spokes and advances it by one spoke every 100 ms, a full turn in
 * 0.8 seconds. The timer runs only between the show and hide events.
 */
#include "spinner.h"

#include "palette.h"

#include <QPainter>

namespace {
constexpr int spokes = 8;
}

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        QColor colour = Palette::muted();
        // Adding the spoke count keeps the remainder from going negative. With m_step at 2, spoke
        // 1 gives 7 and is opaque, while spoke 2 gives 0 and is faintest at 0.2, so the tail fades
        // behind a clockwise turn.
        colour.setAlphaF(float(0.2 + 0.8 * ((i - m_step + spokes) % spokes) / (spokes - 1)));
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.4), QPointF(0, -6.6));
        painter.rotate(360.0 / spokes);
    }
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
