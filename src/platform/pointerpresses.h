#pragma once

#include <QObject>

#include <memory>

// Mouse-button presses anywhere on the screen, also over other applications' windows and
// the desktop, as events: what closing a popup on an outside click needs. On X11 it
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

private:
    void read();

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_listening = false;
};
