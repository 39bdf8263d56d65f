#include "popover.h"

#include "ui/palette.h"
#include "panel.h"
#include "platform/pointerbuttons.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int gap = 4;
}

Popover::Popover(bool popup, QWidget *parent)
    : QWidget(parent, popup ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus
                            : Qt::Window),
      m_popup(popup)
{
    setObjectName(QStringLiteral("popover"));
    setWindowTitle(QStringLiteral("Tovask"));
    if (popup) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11NetWmWindowTypeDropDownMenu);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setPalette(Palette::light());
    setAutoFillBackground(true);
    m_pointer.setInterval(40);
    connect(&m_pointer, &QTimer::timeout, this, &Popover::watchPointer);
    qApp->installEventFilter(this);
}

Popover::~Popover()
{
    qApp->removeEventFilter(this);
}

void Popover::setPanel(Panel *panel)
{
    if (m_panel) {
        m_panel->deleteLater();
        layout()->removeWidget(m_panel);
        m_panel->hide();
    }
    m_panel = panel;
    if (panel) {
        layout()->addWidget(panel);
        connect(panel, &Panel::resized, this, [this] {
            adjustSize();
            if (isVisible()) {
                place();
            }
        });
    }
    adjustSize();
}

QPoint Popover::position(const QSize &size, const QRect &anchor, const QPoint &cursor, const QRect &available)
{
    const QRect target = anchor.isValid() ? anchor : QRect(cursor, QSize(1, 1));
    int x = target.center().x() - size.width() / 2;
    int y = target.bottom() + 1 + gap;
    if (target.center().y() > available.center().y()) {
        // A panel at the bottom of the screen: open upwards.
        y = target.top() - gap - size.height();
    }
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void Popover::present(const QRect &anchor, const QPoint &cursor)
{
    m_anchor = anchor;
    m_cursor = cursor;
    if (m_popup && windowHandle()) {
        // Every opening starts without taking the focus again.
        windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    }
    adjustSize();
    place();
    show();
    raise();
    if (!m_popup) {
        activateWindow();
    }
}

void Popover::place()
{
    const QPoint at = m_anchor.isValid() ? m_anchor.center() : m_cursor;
    QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    if (m_popup) {
        move(position(size(), m_anchor, m_cursor, screen->availableGeometry()));
    } else if (!isVisible()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

bool Popover::closedByPressJustNow() const
{
    return m_pressClosed.isValid() && m_pressClosed.elapsed() < 500;
}

void Popover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_wasDown = PointerButtons::down().value_or(false);
    if (m_popup) {
        m_pointer.start();
    }
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pointer.stop();
    if (!event->spontaneous()) {
        Q_EMIT closed();
    }
}

void Popover::watchPointer()
{
    const auto down = PointerButtons::down();
    if (!down) {
        m_pointer.stop();
        return;
    }
    // A new press outside this window (our own windows see their presses as events). A
    // press on the tray icon is left to the icon, which toggles the popover itself.
    const QPoint at = QCursor::pos();
    if (*down && !m_wasDown && !frameGeometry().contains(at) && !m_anchor.contains(at) &&
        !QApplication::activePopupWidget()) {
        const QWidget *under = QApplication::widgetAt(at);
        if (!under || under->window() != this) {
            m_pressClosed.start();
            hide();
        }
    }
    m_wasDown = *down;
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (m_popup && event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            bool keepAway = false;
            for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
                keepAway = keepAway || w->property("keepsFocusAway").toBool();
            }
            if (!keepAway && windowHandle() && windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
                windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
                activateWindow();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
