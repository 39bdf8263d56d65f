#include "pointerpresses.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace {

struct Free
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

} // namespace

struct PointerPresses::Connection
{
    xcb_connection_t *xcb = nullptr;
    std::uint8_t opcode = 0;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // The request from which on presses count: those the server saw before the latest
    // start are old news.
    std::uint32_t since = 0;

    ~Connection()
    {
        notifier.reset();
        if (xcb != nullptr) {
            xcb_disconnect(xcb);
        }
    }

    // Asks for raw presses on the root window, or for none, in one request whose error,
    // if any, arrives in the event queue.
    xcb_void_cookie_t select(bool presses) const
    {
        struct
        {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               presses ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS}
                       : 0u};
        return xcb_input_xi_select_events(xcb, root, 1, &mask.head);
    }
};

PointerPresses::PointerPresses(QObject *parent) : QObject(parent) {}

PointerPresses::~PointerPresses() = default;

bool PointerPresses::listening() const
{
    return m_listening;
}

bool PointerPresses::start()
{
    if (m_listening) {
        return true;
    }
    if (!prepare()) {
        return false;
    }
    // Not waited for: opening the popover costs no round trip to the display. A refusal
    // comes back as an error in the queue, where read() sees it.
    m_connection->since = m_connection->select(true).sequence;
    xcb_flush(m_connection->xcb);
    m_connection->notifier->setEnabled(true);
    m_listening = true;
    read();
    return m_listening;
}

void PointerPresses::stop()
{
    if (!m_listening) {
        return;
    }
    m_listening = false;
    // The connection stays for the next start, which is then one request instead of a
    // new connection; without a selection the server sends nothing and nothing wakes us.
    m_connection->notifier->setEnabled(false);
    m_connection->select(false);
    xcb_flush(m_connection->xcb);
}

bool PointerPresses::prepare()
{
    if (m_connection) {
        return true;
    }
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return false;
    }
    // The same display the application shows on (DISPLAY), on a connection of our own,
    // so that these events never pass through the toolkit's event handling.
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->xcb = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection->xcb) != 0) {
        return false;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection->xcb, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    connection->opcode = extension->major_opcode;
    // Raw events reach the root window even while another client holds a grab from XI 2.1
    // on; 2.2 is what every current server offers.
    const Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection->xcb, xcb_input_xi_query_version(connection->xcb, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0 || screens.data == nullptr) {
        return false;
    }
    connection->root = screens.data->root;
    connection->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection->xcb), QSocketNotifier::Read);
    connection->notifier->setEnabled(false);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, &PointerPresses::read);
    m_connection = std::move(connection);
    return true;
}

void PointerPresses::read()
{
    if (!m_connection) {
        return;
    }
    bool press = false;
    bool key = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection->xcb)}) {
        if (event->response_type == 0 && event->full_sequence == m_connection->since) {
            // The server refused the latest selection: no presses will come.
            m_listening = false;
            m_connection->notifier->setEnabled(false);
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
            continue;
        }
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event.get());
        if (generic->extension != m_connection->opcode ||
            (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_PRESS)) {
            continue;
        }
        const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event.get());
        const bool fresh = m_listening && static_cast<std::int32_t>(raw->full_sequence - m_connection->since) >= 0;
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            key = key || fresh;
        } else {
            press = press || (fresh && raw->detail >= 1 && raw->detail <= 3);
        }
    }
    if (xcb_connection_has_error(m_connection->xcb) != 0) {
        // The display went away: nothing more will come.
        m_connection.reset();
        m_listening = false;
        return;
    }
    if (key) {
        Q_EMIT keyPressed();
    }
    if (press) {
        Q_EMIT pressed();
    }
}
