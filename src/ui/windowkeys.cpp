/*
 * Gives a window its common keys: Escape and Ctrl+W close it, and Enter presses a button. Escape
 * and Enter are handled by an event filter on the window, Ctrl+W by a shortcut, and install sets
 * up both along with the focus ring.
 */
#include "windowkeys.h"

#include "focusring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

namespace {

// Sees the keys that reach the window itself: those no control of it took.
class Keys final : public QObject
{
public:
    // As a child of the window, the filter is deleted with it, so the plain pointer does not
    // outlive its target.
    explicit Keys(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter arrives with the keypad modifier and would otherwise be turned away
        // below. Shift, Ctrl and the like still leave the key alone.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        if (key->key() == Qt::Key_Escape) {
            m_window->close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // When no button was pressed, the false result lets the window handle the key as
            // usual.
            return press();
        }
        return false;
    }

private:
    bool press()
    {
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        // The focus widget is looked up across the whole application, so it must be checked to
        // belong to this window. A focused button wins over the default one.
        if (focused != nullptr && focused->window() == m_window && focused->isEnabled()) {
            focused->click();
            return true;
        }
        // The search covers nested children too and stops at the first default button that can be
        // clicked.
        const auto buttons = m_window->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    }

    QWidget *m_window;
};

} // namespace

namespace WindowKeys {

void install(QWidget *window)
{
    window->installEventFilter(new Keys(window));
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    new FocusRing(window);
}

} // namespace WindowKeys
