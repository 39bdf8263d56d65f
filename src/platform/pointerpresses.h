#pragma once

#include <QObject>

#include <memory>

// Mouse-button and key presses anywhere on the screen, also over other applications'
// windows and the desktop, as events: what closing a popup on an outside click needs, and
// telling a change of window the user asked for from one the pointer's travel caused. On X11 it
// listens to XInput2 raw button events on the root window, on a connection of its own,
// so it neither polls nor grabs anything. Elsewhere (Wayland) it reports nothing; there
// the popup closes when it loses the keyboard instead.
class PointerPresses final : public QObject
{
    Q_OBJECT

public:
    explicit PointerPresses(QObject *parent = nullptr);
    ~PointerPresses() override;

    // Opens the connection to the display ahead, so that the first start is one request;
    // false where the display server cannot tell (not X11, or no XInput 2.2).
    bool prepare();
    // Starts listening; false where the display server cannot tell. Listening again while
    // listening changes nothing.
    bool start();
    void stop();
    bool listening() const;

Q_SIGNALS:
    // A left, middle or right button went down somewhere (wheel steps are not presses).
    void pressed();
    // A key went down, in whichever window has the keyboard.
    void keyPressed();

private:
    void read();

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_listening = false;
};
