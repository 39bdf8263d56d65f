#pragma once

#include "panel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

// The window that holds the panel under the tray icon. It opens without taking the
// keyboard focus, so the field the user was typing in keeps it ("Insert last" types
// there); a click into it (other than on a control that must leave the focus alone)
// lets it take the focus, so that Escape and Ctrl+M reach the panel. It closes on a
// mouse press outside it. Without a tray it is an ordinary small window instead.
class Popover final : public QWidget
{
    Q_OBJECT

public:
    explicit Popover(bool popup = true, QWidget *parent = nullptr);
    ~Popover() override;

    // Replaces the hosted panel; the old one is deleted.
    void setPanel(Panel *panel);
    Panel *panel() const { return m_panel; }

    // Shows the window below `anchor` (the tray icon) or, when that is unknown, at
    // `cursor`, inside the available area of the screen there.
    void present(const QRect &anchor, const QPoint &cursor);

    // Where a window of `size` goes: centred under the anchor (above it when the anchor
    // is in the lower half of `available`), moved inside `available`.
    // Closed by an outside press a moment ago: a press on the tray icon closes the popover
    // before the icon reports its click, and that click must not open it again.
    bool closedByPressJustNow() const;

    static QPoint position(const QSize &size, const QRect &anchor, const QPoint &cursor, const QRect &available);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    void watchPointer();

    bool m_popup;
    QPointer<Panel> m_panel;
    QRect m_anchor;
    QPoint m_cursor;
    QTimer m_pointer;
    bool m_wasDown = false;
    QElapsedTimer m_pressClosed;
};
