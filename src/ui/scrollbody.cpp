/*
 * Wraps a scroll area whose own vertical bar is switched off but still holds the scroll position,
 * and mirrors that bar in a visible one laid over the edge. Values pass both ways between the two
 * bars, while range and steps pass only from the inner bar to the visible one, through follow.
 * Requests to reveal a widget are put off to the next turn of the event loop and merged into one.
 */
#include "scrollbody.h"

#include "palette.h"

#include <QLayout>
#include <QScrollBar>
#include <QTimer>

ScrollBody::ScrollBody(int columnWidth, int gutter, QWidget *parent)
    : QScrollArea(parent), m_columnWidth(columnWidth), m_bar(new QScrollBar(Qt::Vertical, this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar would take its width from the viewport.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(columnWidth + gutter);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    QColor handle = Palette::ink();
    // HexArgb below carries this alpha into the style sheet.
    handle.setAlphaF(0.28f);
    // A bare rounded handle on a clear track, as overlay scroll indicators look.
    m_bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 28px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(barWidth)
            .arg(handle.name(QColor::HexArgb))
            .arg(barWidth / 2));
    m_bar->setCursor(Qt::ArrowCursor);
    m_bar->hide();
    QScrollBar *inner = verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, &ScrollBody::follow);
    // The two connections do not chase each other, because setting a bar to the value it already
    // has emits nothing.
    connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
}

void ScrollBody::follow()
{
    const QScrollBar *inner = verticalScrollBar();
    // The range comes before the value, since a scroll bar clamps its value to the range it has at
    // that moment.
    m_bar->setRange(inner->minimum(), inner->maximum());
    m_bar->setPageStep(inner->pageStep());
    m_bar->setSingleStep(inner->singleStep());
    m_bar->setValue(inner->value());
    // The range is empty when the column fits, and then the bar disappears.
    m_bar->setVisible(inner->maximum() > inner->minimum());
    // The viewport is a sibling of the bar and could otherwise cover it.
    m_bar->raise();
}

void ScrollBody::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the inner bar is up to date when follow copies it. The
    // explicit call is needed because a changed page step is not announced by rangeChanged.
    QScrollArea::resizeEvent(event);
    // With a column of 300 and a gutter of 14, the bar starts at 314 - 3 - 8 = 303 and so stays
    // clear of the column.
    m_bar->setGeometry(width() - barInset - barWidth, 0, barWidth, height());
    follow();
}

void ScrollBody::reveal(QWidget *target)
{
    // Several calls before the timer fires share one timer, and the last target wins.
    m_target = target;
    // The column lays itself out after the change that brought the target; look then.
    if (!m_revealing) {
        m_revealing = true;
        QTimer::singleShot(0, this, &ScrollBody::revealNow);
    }
}

void ScrollBody::revealNow()
{
    m_revealing = false;
    QWidget *target = m_target;
    m_target = nullptr;
    // The guarded pointer turns null if the target was deleted while the timer was pending.
    if (!target || !widget() || !target->isVisible()) {
        return;
    }
    if (QLayout *column = widget()->layout()) {
        // Applies any layout still pending, so that the target's position is the final one.
        column->activate();
    }
    ensureWidgetVisible(target, 0, 0);
}
