#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct xkb_context;

// Whether the active keyboard layout makes the right Alt key AltGr (ISO_Level3_Shift),
// the key that types @, € or { on most European layouts. Read with XKB over a connection
// of its own to the X display, and read again when the server reports a new keymap or a
// switch to another layout; nothing is polled. False where there is no X display.
class KeyboardLayout final : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardLayout(QObject *parent = nullptr);
    ~KeyboardLayout() override;

    bool rightAltIsAltGr() const { return m_altGr; }

Q_SIGNALS:
    // The answer of rightAltIsAltGr() changed.
    void changed();

private:
    void read();
    void receive();

    xcb_connection_t *m_connection = nullptr;
    xkb_context *m_context = nullptr;
    QSocketNotifier *m_socket = nullptr;
    int m_device = -1;
    unsigned m_xkbEvent = 0;
    bool m_altGr = false;
};
