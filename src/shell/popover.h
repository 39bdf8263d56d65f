#pragma once

#include "panel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class PointerPresses;

// The window that holds the panel under the tray icon. It takes the keyboard when it
// opens, as a popup does, so that Escape, Tab and Ctrl+M reach the panel, and closes
// as soon as the user takes the keyboard elsewhere (a click into another window, a key
// that changes window) or a mouse button goes down anywhere outside it; a window that
// takes the keyboard only because the pointer crossed it on its way does not close it.
// It never grabs the pointer or the keyboard.
// Without a tray it is an ordinary small window instead.
class Popover final : public QWidget
{
    Q_OBJECT

public:
    explicit Popover(bool popup = true, QWidget *parent = nullptr);
    ~Popover() override;

    // Replaces the hosted panel; the old one is deleted.
    void setPanel(Panel *panel);
    // Gives the hosted panel up, for another window to hold; the caller owns it.
    Panel *takePanel();
    Panel *panel() const { return m_panel; }

    // Shows the window below `anchor` (the tray icon) or, when that is unknown, at
    // `cursor`, inside the available area of the screen there, and gives it the keyboard.
    void present(const QRect &anchor, const QPoint &cursor);
    // Creates the window and paints the panel once off screen while hidden, so that its
    // fonts, glyphs and the widgets' kept paintings are ready when it first opens.
    void prepare();

    // Closed from outside a moment ago while the tray icon's place was unknown or under
    // the pointer: a press on the icon closes the popover before the icon reports its
    // click, and that click must not open it again.
    bool closedByPressJustNow() const;

    // Whether moving a window places it: a Wayland compositor places windows itself.
    static bool movable();
    // Where a window of `size` goes: centred under the anchor (above it when the anchor
    // is in the lower half of `available`), moved inside `available`.
    static QPoint position(const QSize &size, const QRect &anchor, const QPoint &cursor, const QRect &available);

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *event) override;
    // The window itself draws nothing for its keyboard focus, which it takes on every
    // opening: taking or losing it repaints nothing (the base class repaints the whole
    // window, a second full paint on every opening).
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    void pressedSomewhere();
    void keyboardLeft();
    void closeFromOutside(bool overIcon);

    bool m_popup;
    QPointer<Panel> m_panel;
    QRect m_anchor;
    QPoint m_cursor;
    PointerPresses *m_presses = nullptr;
    QElapsedTimer m_outsideClosed;
    // Since the last key press anywhere (X11 only).
    QElapsedTimer m_keyed;
    // The pointer is over the popover.
    bool m_pointerInside = false;
    // Runs while the keyboard has followed the pointer elsewhere.
    QTimer m_travel;
};
