/*
 * Keeps a table of the X server's windows, filled in from the events the server sends over a
 * private connection. Pumping reads those events into per-window moments, sizes and the latest
 * button press; the waiting methods loop between checking that state and pumping again until their
 * deadline. There is no thread behind it: events are taken in only while a caller waits, so a
 * moment is the time of reading, and a caller busy elsewhere makes later events look late. The
 * constructor must have succeeded before anything else is used.
 */
#include "screenwatch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace {

// Replies from xcb are allocated with malloc, so they need free rather than delete. A failed
// request gives a null reply, for which unique_ptr skips the deleter.
struct Free
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// Rounds up, so that 0.4 ms left becomes 1 and poll sleeps instead of spinning on 0. A negative
// value would make poll wait without end, hence the floor; a wait cut at 60 s is resumed by the
// callers' loops.
int milliseconds(ScreenWatch::Clock::duration duration)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return ms < 0 ? 0 : ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

} // namespace

// Each early return leaves m_ready false. The connection is kept even then, for the destructor to
// release.
ScreenWatch::ScreenWatch()
{
    int screenNumber = 0;
    m_xcb = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an object in an error state, not through null.
    if (xcb_connection_has_error(m_xcb) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_xcb));
    // With DISPLAY ending in ":0.1" the screen number is 1, so one step leads to the second root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0 || screens.data == nullptr) {
        return;
    }
    m_root = screens.data->root;
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(m_xcb, &xcb_input_id);
    if (input == nullptr || input->present == 0) {
        return;
    }
    m_inputOpcode = input->major_opcode;
    const Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_xcb, xcb_input_xi_query_version(m_xcb, 2, 2), nullptr));
    if (!version || version->major_version < 2) {
        return;
    }
    // Every new top-level window (its creation tells us to watch it), and every press of
    // a pointer button, whoever it is delivered to.
    const std::uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_xcb, m_root, XCB_CW_EVENT_MASK, &substructure);
    // The request expects the mask bits directly behind the head; the 1 in the head is their
    // length in 4-byte units.
    struct
    {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(m_xcb, m_root, 1, &mask.head);
    const char name[] = "_NET_WM_PID";
    // Creates the name if no program has used it yet. Waiting for this reply also sends the
    // selections above, and the server handles requests in order, so they are in force once
    // m_ready is set.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(m_xcb, xcb_intern_atom(m_xcb, 0, sizeof name - 1, name), nullptr));
    if (!atom) {
        return;
    }
    m_pidAtom = atom->atom;
    m_ready = true;
}

ScreenWatch::~ScreenWatch()
{
    if (m_xcb != nullptr) {
        xcb_disconnect(m_xcb);
    }
}

void ScreenWatch::watch(Window window, int width, int height)
{
    Seen &seen = m_windows[window];
    seen.width = width;
    seen.height = height;
    // Selected on the window itself, so that its events keep coming after a tray or window manager
    // moves it under another parent, where the root no longer reports it.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(m_xcb, window, XCB_CW_EVENT_MASK, &events);
    // A window mapped before the request above reached the server had its first expose
    // already: it counts as exposed from now, late.
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_xcb, xcb_get_window_attributes(m_xcb, window), nullptr));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        const auto now = Clock::now();
        seen.mapped = seen.mapped.value_or(now);
        seen.exposed = seen.exposed.value_or(now);
    }
}

// Returns once a batch has been read and the queue is empty, so that callers can check their
// condition between batches.
void ScreenWatch::pump(Clock::time_point until)
{
    pollfd readable{xcb_get_file_descriptor(m_xcb), POLLIN, 0};
    bool any = false;
    for (;;) {
        // The queue comes before poll: events read from the socket while waiting for a reply
        // already sit in it, and poll would not see them.
        xcb_generic_event_t *event = xcb_poll_for_event(m_xcb);
        if (event == nullptr) {
            if (any || xcb_connection_has_error(m_xcb) != 0) {
                return;
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero() || ::poll(&readable, 1, milliseconds(left)) <= 0) {
                return;
            }
            continue;
        }
        any = true;
        const auto now = Clock::now();
        // The top bit only marks events sent by another client.
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            watch(created->window, created->width, created->height);
            break;
        }
        case XCB_MAP_NOTIFY:
            // The same map can be reported through both the root and the window. Only the first
            // counts; a repeat, or one read after watch() filled in both moments, would otherwise
            // wipe the expose.
            if (const auto found = m_windows.find(reinterpret_cast<xcb_map_notify_event_t *>(event)->window);
                found != m_windows.end() && !found->second.mapped) {
                found->second.mapped = now;
                found->second.exposed.reset();
            }
            break;
        case XCB_UNMAP_NOTIFY:
            if (const auto found = m_windows.find(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window);
                found != m_windows.end()) {
                // Clearing both lets a window that is hidden and shown again be timed afresh.
                found->second.mapped.reset();
                found->second.exposed.reset();
            }
            break;
        case XCB_EXPOSE:
            if (const auto found = m_windows.find(reinterpret_cast<xcb_expose_event_t *>(event)->window);
                found != m_windows.end() && found->second.mapped && !found->second.exposed) {
                found->second.exposed = now;
            }
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto *configured = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (const auto found = m_windows.find(configured->window); found != m_windows.end()) {
                found->second.width = configured->width;
                found->second.height = configured->height;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_windows.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
            break;
        case XCB_GE_GENERIC: {
            const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            // Extensions share this event type and number their own events independently, so the
            // opcode has to match too.
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                m_press = now;
            }
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
}

// Asks for the process id once and remembers it. Until the property is set the answer is 0 and is
// not stored, so a later pass asks again. It does not pump, which keeps awaitShown's loop over the
// table valid.
pid_t ScreenWatch::owner(Window window, Seen &seen)
{
    if (!seen.pid) {
        const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            m_xcb, xcb_get_property(m_xcb, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4) {
            return 0;
        }
        std::uint32_t pid = 0;
        std::memcpy(&pid, xcb_get_property_value(property.get()), sizeof pid);
        seen.pid = static_cast<pid_t>(pid);
    }
    return *seen.pid;
}

std::optional<ScreenWatch::Shown> ScreenWatch::awaitShown(pid_t pid, const std::function<bool(int, int)> &fits,
                                                          Clock::time_point since, Clock::duration timeout)
{
    const auto until = Clock::now() + timeout;
    for (;;) {
        for (auto &[window, seen] : m_windows) {
            // The owner comes last because it may cost a round trip to the server.
            if (seen.mapped && *seen.mapped >= since && seen.exposed && fits(seen.width, seen.height) &&
                owner(window, seen) == pid) {
                return Shown{window, *seen.mapped, *seen.exposed};
            }
        }
        // Checked after the search, so what the last pump read is still considered.
        if (Clock::now() >= until) {
            return std::nullopt;
        }
        pump(until);
    }
}

bool ScreenWatch::awaitHidden(Window window, Clock::duration timeout)
{
    const auto until = Clock::now() + timeout;
    for (;;) {
        const auto found = m_windows.find(window);
        // A destroyed window has left the table and counts as hidden, as does one never seen.
        if (found == m_windows.end() || !found->second.mapped) {
            return true;
        }
        if (Clock::now() >= until) {
            return false;
        }
        pump(until);
    }
}

std::optional<ScreenWatch::Clock::time_point> ScreenWatch::awaitPress(const std::function<void()> &press,
                                                                     Clock::duration timeout)
{
    // A deadline of now drains what is queued without waiting, so an earlier press cannot be taken
    // for the one `press` causes.
    pump(Clock::now());
    m_press.reset();
    press();
    const auto until = Clock::now() + timeout;
    while (!m_press && Clock::now() < until) {
        pump(until);
    }
    return m_press;
}

std::optional<std::pair<int, int>> ScreenWatch::centre(Window window)
{
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) {
        return std::nullopt;
    }
    // The server turns the window's own middle into root coordinates: a 342 x 400 window at (100,
    // 50) gives (171, 200) inside it and (271, 250) on the screen.
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        m_xcb,
        xcb_translate_coordinates(m_xcb, window, m_root, static_cast<std::int16_t>(found->second.width / 2),
                                  static_cast<std::int16_t>(found->second.height / 2)),
        nullptr));
    if (!at) {
        return std::nullopt;
    }
    return std::pair<int, int>(at->dst_x, at->dst_y);
}
