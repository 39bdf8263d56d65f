#include "popover.h"

#include "panel.h"
#include "platform/pointerpresses.h"
#include "ui/palette.h"
#include "ui/windowkeys.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QHideEvent>
#include <QImage>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int gap = 4;
// How long after an outside close a click on the tray icon is taken as the same click.
constexpr int sameClick = 500;
// How soon after a key press a change of the active window counts as the user's doing.
constexpr int keyedChange = 500;
// How long the popover waits for the pointer to come back, after a window it crossed took
// the keyboard on its own (a window manager whose focus follows the mouse).
constexpr int pointerTravel = 2000;
} // namespace

Popover::Popover(bool popup, QWidget *parent)
    : QWidget(parent, popup ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      m_popup(popup)
{
    setObjectName(QStringLiteral("popover"));
    setWindowTitle(QStringLiteral("Tovask"));
    // The window itself holds the focus when it opens, so the first Tab goes to the
    // first control rather than starting on one.
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setPalette(Palette::light());
    setAutoFillBackground(true);
    WindowKeys::install(this);
    if (popup) {
        m_presses = new PointerPresses(this);
        connect(m_presses, &PointerPresses::pressed, this, &Popover::pressedSomewhere);
        connect(m_presses, &PointerPresses::keyPressed, this, [this] {
            m_keyed.start();
            // Typing into the window the pointer went to: the user has left.
            if (m_travel.isActive()) {
                m_travel.stop();
                closeFromOutside(false);
            }
        });
        m_travel.setSingleShot(true);
        m_travel.setInterval(pointerTravel);
        connect(&m_travel, &QTimer::timeout, this, [this] {
            if (isVisible() && !isActiveWindow()) {
                closeFromOutside(false);
            }
        });
    }
}

Popover::~Popover() = default;

void Popover::setPanel(Panel *panel)
{
    if (m_panel) {
        m_panel->deleteLater();
        layout()->removeWidget(m_panel);
        m_panel->hide();
    }
    m_panel = panel;
    if (panel) {
        panel->setSteady(!movable());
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

Panel *Popover::takePanel()
{
    Panel *panel = m_panel;
    if (panel) {
        disconnect(panel, &Panel::resized, this, nullptr);
        layout()->removeWidget(panel);
        panel->setParent(nullptr);
        m_panel = nullptr;
    }
    return panel;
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
    adjustSize();
    place();
    if (!m_popup) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    m_pointerInside = false;
    m_keyed.invalidate();
    m_travel.stop();
    show();
    raise();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void Popover::prepare()
{
    if (isVisible() || !m_panel) {
        return;
    }
    winId();
    if (m_presses) {
        m_presses->prepare();
    }
    // The window's surface is made now too, not as it is first drawn.
    if (QBackingStore *store = backingStore()) {
        store->resize(size());
    }
    // In the format of a window's backing store on X11 and Wayland, so that what the
    // widgets keep was painted over the pixels they will be painted over.
    const qreal ratio = devicePixelRatioF();
    QImage ahead(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    ahead.setDevicePixelRatio(ratio);
    render(&ahead);
    // A hidden window's layouts wait for it to be shown, and painting it invalidates some
    // (the settings view's, which is not shown); laid out now, the first opening does not
    // lay them out. Inner layouts go first: laying one out makes its parent's out of date.
    // Each control's accessible counterpart, made as it is first shown, is made now too.
    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(this);
    for (auto widget = widgets.crbegin(); widget != widgets.crend(); ++widget) {
        if (QLayout *layout = (*widget)->layout()) {
            layout->activate();
        }
        QAccessible::queryAccessibleInterface(*widget);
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
    // A Wayland compositor places the window itself; the move is only a wish there.
    if (m_popup) {
        move(position(size(), m_anchor, m_cursor, screen->availableGeometry()));
    } else if (!isVisible()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

bool Popover::movable()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool Popover::closedByPressJustNow() const
{
    return m_outsideClosed.isValid() && m_outsideClosed.elapsed() < sameClick;
}

void Popover::focusInEvent(QFocusEvent *) {}

void Popover::focusOutEvent(QFocusEvent *) {}

void Popover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_presses) {
        m_presses->start();
    }
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_presses) {
        m_presses->stop();
    }
    m_travel.stop();
    if (!event->spontaneous()) {
        Q_EMIT closed();
    }
}

bool Popover::event(QEvent *event)
{
    if (m_popup) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
            // Looked at once the change has settled: a menu of the panel opening takes the
            // keyboard for a moment without the user leaving the popover.
            QTimer::singleShot(0, this, &Popover::keyboardLeft);
            break;
        case QEvent::WindowActivate:
            m_travel.stop();
            break;
        case QEvent::Enter:
            m_pointerInside = true;
            break;
        case QEvent::Leave:
            m_pointerInside = false;
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void Popover::keyboardLeft()
{
    if (!isVisible() || isActiveWindow() || QApplication::activePopupWidget()) {
        return;
    }
    // Where the focus follows the mouse, the windows the pointer crosses (on its way from
    // the icon, or overshooting the popover) take the keyboard without a click or a key:
    // the popover waits a moment for the pointer, which brings the keyboard back with it.
    // A click elsewhere closes it meanwhile where the display tells (X11), and so does a
    // key. With the pointer over the popover, or just after a key, the user moved the
    // keyboard: that closes it at once.
    const bool keyed = m_keyed.isValid() && m_keyed.elapsed() < keyedChange;
    if (!m_pointerInside && !keyed) {
        m_travel.start();
        return;
    }
    closeFromOutside(m_anchor.isValid() && m_anchor.contains(QCursor::pos()));
}

void Popover::pressedSomewhere()
{
    if (!isVisible()) {
        return;
    }
    const QPoint at = QCursor::pos();
    // A press on the tray icon is left to the icon, which toggles the popover itself; one
    // in a menu of the panel belongs to the popover.
    if (frameGeometry().contains(at) || (m_anchor.isValid() && m_anchor.contains(at))) {
        return;
    }
    if (const QWidget *menu = QApplication::activePopupWidget(); menu && menu->frameGeometry().contains(at)) {
        return;
    }
    closeFromOutside(false);
}

void Popover::closeFromOutside(bool overIcon)
{
    if (overIcon || !m_anchor.isValid()) {
        m_outsideClosed.start();
    }
    hide();
}
