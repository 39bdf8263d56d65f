#include "scrollbody.h"

#include "palette.h"

#include <QLayout>
#include <QScrollBar>
#include <QTimer>

ScrollBody::ScrollBody(int columnWidth, QWidget *parent) : QScrollArea(parent), m_columnWidth(columnWidth)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedWidth(columnWidth + gutter);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QColor handle = Palette::ink();
    handle.setAlphaF(0.28f);
    // A bare rounded handle on a clear track, as overlay scroll indicators look.
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 28px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(barWidth)
            .arg(handle.name(QColor::HexArgb))
            .arg(barWidth / 2));
}

void ScrollBody::reveal(QWidget *target)
{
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
    if (!target || !widget() || !target->isVisible()) {
        return;
    }
    if (QLayout *column = widget()->layout()) {
        column->activate();
    }
    ensureWidgetVisible(target, 0, 0);
}
