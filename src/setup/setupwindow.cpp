#include "setupwindow.h"

#include "accesspanel.h"
#include "ui/scrollbody.h"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

SetupWindow::SetupWindow(Voice &voice, VoiceSetup &setup)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_panel(new AccessPanel(voice, setup)),
      // The bar lies over the panel's own right padding.
      m_body(new ScrollBody(AccessPanel::fixedWidth, 0, this))
{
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
    return QWidget::eventFilter(watched, event);
}

void SetupWindow::fit()
{
    int height = m_panel->height();
    // An open window never shrinks under the user's eyes (a permission granted meanwhile
    // takes a row away); the panel then keeps to the top.
    if (isVisible()) {
        height = std::max(height, m_body->height());
    }
    if (const QScreen *shown = screen()) {
        height = std::min(height, shown->availableGeometry().height() - frameAllowance);
    }
    m_body->setFixedHeight(std::max(height, 1));
}

void SetupWindow::place()
{
    if (const QScreen *shown = screen()) {
        const QRect available = shown->availableGeometry();
        move(available.center().x() - width() / 2,
             available.top() + std::max((available.height() - height() - frameAllowance) / 2, 0));
    }
}
