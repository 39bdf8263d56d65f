#pragma once

#include <QObject>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

// Tells when an XEmbed tray starts on the X display after the application did (the usual
// race at login): a tray takes the _NET_SYSTEM_TRAY_S<screen> selection and announces it
// with a MANAGER message to the root window. Watched on a connection of its own, so it
// neither polls nor changes what the toolkit listens to; a tray that is there already
// counts as appearing at once. Without an X display it reports nothing.
class TrayWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit TrayWatcher(QObject *parent = nullptr);
    ~TrayWatcher() override;

    bool watching() const { return m_connection != nullptr; }

Q_SIGNALS:
    void appeared();

private:
    void receive();

    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_socket = nullptr;
    std::uint32_t m_manager = 0;
    std::uint32_t m_selection = 0;
};
