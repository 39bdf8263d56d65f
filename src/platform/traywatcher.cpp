/*
 * Opens its own X connection, asks once whether the tray selection has an owner, and from then on
 * reads the connection's events whenever its socket becomes readable. Both paths end in the
 * appeared() signal. When setup fails the connection pointer goes back to null, which is what
 * watching() reports, and no notifier is made.
 */
#include "traywatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const std::string &name)
{
    // Waits for the server's answer; a missing reply becomes XCB_ATOM_NONE, which the constructor
    // treats as failure.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

TrayWatcher::TrayWatcher(QObject *parent) : QObject(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() hands back an object even when it could not connect, so failure shows only
    // here and the object must still be released.
    if (xcb_connection_has_error(m_connection) != 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the screen the display name selects; running out of screens leaves rem at 0, which
    // is checked below before the root window is used.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    m_manager = atom(m_connection, "MANAGER");
    m_selection = atom(m_connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    if (screens.rem == 0 || m_manager == XCB_ATOM_NONE || m_selection == XCB_ATOM_NONE) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    // The MANAGER message goes to the root window's structure listeners; this connection's
    // mask is its own and leaves the toolkit's alone.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The request is only queued here; waiting for the owner's reply below also sends it.
    xcb_change_window_attributes(m_connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    // Asked after listening, so that a tray starting in between is not missed.
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
        &std::free);
    m_socket = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_socket, &QSocketNotifier::activated, this, &TrayWatcher::receive);
    if (owner && owner->owner != XCB_WINDOW_NONE) {
        // Put off to the event loop, so that whoever creates the watcher can connect to the signal
        // first.
        QTimer::singleShot(0, this, &TrayWatcher::appeared);
    }
}

TrayWatcher::~TrayWatcher()
{
    // The notifier goes before the connection, whose descriptor it watches and which closes on
    // disconnect.
    delete m_socket;
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

void TrayWatcher::receive()
{
    // All queued events are drained before signalling, so several announcements read in one go
    // give one signal.
    bool arrived = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client, as MANAGER messages are; without the
        // mask they would not compare equal.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // The second data word names the selection that was taken, so managers of other
            // selections or other screens are passed over.
            arrived = arrived || (message->type == m_manager && message->format == 32 &&
                                  message->data.data32[1] == m_selection);
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection) != 0) {
        // The display went away: nothing more will come.
        m_socket->setEnabled(false);
    }
    if (arrived) {
        Q_EMIT appeared();
    }
}
