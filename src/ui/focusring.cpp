#include "focusring.h"

#include "palette.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

constexpr int margin = 3;
constexpr qreal stroke = 2;
constexpr qreal radius = 6;

} // namespace

FocusRing::FocusRing(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusRing::follow(QWidget *focus)
{
    QWidget *window = parentWidget();
    const bool ours = focus != nullptr && focus != window && focus != this && focus->window() == window;
    if (!ours) {
        // The focus went to another window: this one keeps its mark for when it comes back.
        if (focus != nullptr && focus->window() != window) {
            return;
        }
        unwatch();
        m_target = nullptr;
        hide();
        return;
    }
    unwatch();
    m_target = focus;
    // The control and everything it sits in: a move of any of them (a scroll, say)
    // moves the control on the window.
    for (QWidget *w = focus; w != nullptr && w != window; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
    place();
}

void FocusRing::unwatch()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    m_watched.clear();
}

void FocusRing::place()
{
    QWidget *window = parentWidget();
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    const QRect shown = m_target->visibleRegion().boundingRect();
    if (shown.isEmpty()) {
        hide();
        return;
    }
    const QRect onWindow(m_target->mapTo(window, shown.topLeft()), shown.size());
    setGeometry(onWindow.adjusted(-margin, -margin, margin, margin).intersected(window->rect()));
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        // After the change has been applied to every widget concerned.
        QMetaObject::invokeMethod(this, &FocusRing::place, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_target) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Palette::orange();
    painter.setPen(QPen(colour, stroke));
    painter.setBrush(Qt::NoBrush);
    // Around the control as it sits on the window, which may reach past this widget's
    // edges where the control is partly scrolled away.
    const QRect shown = m_target->visibleRegion().boundingRect();
    const QRect onWindow(m_target->mapTo(parentWidget(), shown.topLeft()), shown.size());
    const QRectF ring = QRectF(onWindow.translated(-pos())).adjusted(-margin + stroke / 2, -margin + stroke / 2,
                                                                     margin - stroke / 2, margin - stroke / 2);
    painter.drawRoundedRect(ring, radius, radius);
}
