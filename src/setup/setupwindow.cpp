#include "setupwindow.h"

#include "accesspanel.h"
#include "ui/scrollbody.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

SetupWindow::SetupWindow(Voice &voice, VoiceSetup &setup)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_panel(new AccessPanel(voice, setup)),
      // The bar lies over the panel's own right padding.
      m_body(new ScrollBody(AccessPanel::fixedWidth, 0, this)), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleDelay);
    connect(m_settle, &QTimer::timeout, this, &SetupWindow::settle);
    setWindowTitle(tr("Set up Tovask"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_body->setWidget(m_panel);
    layout->addWidget(m_body);
    m_panel->installEventFilter(this);
    fit();
    // Settled now, so that the first frame already has the final size.
    layout->activate();
}

bool SetupWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Resize) {
        fit();
    }
    // While a shrink waits, the user's pointer and keys in the window put it off.
    if (m_settle->isActive()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (const auto *widget = qobject_cast<const QWidget *>(watched); widget && widget->window() == this) {
                m_settle->start();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SetupWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        m_framed = false;
    }
    // The event may be the one that deletes the window.
    const QPointer<SetupWindow> alive(this);
    const bool handled = QWidget::event(event);
    // The window manager's frame is known once it has taken the window: from then on the
    // window fits and is centred by it, once, before the user could have moved it.
    if (alive && !m_framed && isVisible() && frameGeometry() != geometry()) {
        m_framed = true;
        fit();
        place();
    }
    return handled;
}

int SetupWindow::frame() const
{
    return isVisible() && frameGeometry() != geometry() ? frameGeometry().height() - height() : frameAllowance;
}

void SetupWindow::settle()
{
    qApp->removeEventFilter(this);
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_settle->start();
        qApp->installEventFilter(this);
        return;
    }
    m_shrinking = true;
    fit();
    m_shrinking = false;
}

void SetupWindow::fit()
{
    int height = m_panel->height();
    // An open window does not shrink at once under the user's eyes (a permission granted
    // meanwhile takes a row away, the AltGr note goes): the panel keeps to the top until
    // the window has been left alone.
    if (isVisible() && !m_shrinking && height < m_body->height()) {
        height = m_body->height();
        if (!m_settle->isActive()) {
            qApp->installEventFilter(this);
        }
        m_settle->start();
    }
    if (const QScreen *shown = screen()) {
        height = std::min(height, shown->availableGeometry().height() - frame());
    }
    m_body->setFixedHeight(std::max(height, 1));
}

void SetupWindow::place()
{
    if (const QScreen *shown = screen()) {
        const QRect available = shown->availableGeometry();
        const int outside = frame();
        const int sides = isVisible() ? frameGeometry().width() - width() : 0;
        move(available.left() + (available.width() - width() - sides) / 2,
             available.top() + std::max((available.height() - height() - outside) / 2, 0));
    }
}
