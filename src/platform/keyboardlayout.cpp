#include "keyboardlayout.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename T, void (*Free)(T *)>
struct Freer
{
    void operator()(T *p) const { Free(p); }
};
using Keymap = std::unique_ptr<xkb_keymap, Freer<xkb_keymap, xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Freer<xkb_state, xkb_state_unref>>;

} // namespace

KeyboardLayout::KeyboardLayout(QObject *parent) : QObject(parent)
{
    m_connection = xcb_connect(nullptr, nullptr);
    uint8_t firstEvent = 0;
    if (xcb_connection_has_error(m_connection) != 0 ||
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent,
                                    nullptr) == 0 ||
        (m_device = xkb_x11_get_core_keyboard_device_id(m_connection)) < 0 ||
        (m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) == nullptr) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_xkbEvent = firstEvent;

    // A new keymap (setxkbmap, a desktop's layout settings) or a switch between the
    // layouts of one keymap; key presses and modifiers are not asked for.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16_t groupParts =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = groupParts;
    details.stateDetails = groupParts;
    xcb_xkb_select_events_aux(m_connection, xcb_xkb_device_spec_t(m_device), events, 0, 0, mapParts, mapParts,
                              &details);
    xcb_flush(m_connection);

    m_socket = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_socket, &QSocketNotifier::activated, this, &KeyboardLayout::receive);
    read();
}

KeyboardLayout::~KeyboardLayout()
{
    delete m_socket;
    if (m_context != nullptr) {
        xkb_context_unref(m_context);
    }
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

void KeyboardLayout::read()
{
    bool altGr = false;
    const Keymap keymap(
        xkb_x11_keymap_new_from_device(m_context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    const State state(keymap ? xkb_x11_state_new_from_device(keymap.get(), m_connection, m_device) : nullptr);
    const xkb_keycode_t rightAlt = keymap ? xkb_keymap_key_by_name(keymap.get(), "RALT") : XKB_KEYCODE_INVALID;
    if (state && rightAlt != XKB_KEYCODE_INVALID) {
        // What the key does on its own in the layout in use.
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), rightAlt);
        const xkb_keysym_t *symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), rightAlt, layout, 0, &symbols);
        for (int i = 0; i < count; ++i) {
            altGr = altGr || symbols[i] == XKB_KEY_ISO_Level3_Shift;
        }
    }
    if (altGr != m_altGr) {
        m_altGr = altGr;
        Q_EMIT changed();
    }
}

void KeyboardLayout::receive()
{
    // Reading the keymap waits for replies, and events that arrive meanwhile are queued
    // without waking the socket again: take those too before going back to sleep.
    bool fromSocket = true;
    for (;;) {
        bool relevant = false;
        while (xcb_generic_event_t *event =
                   fromSocket ? xcb_poll_for_event(m_connection) : xcb_poll_for_queued_event(m_connection)) {
            // Every XKB event starts as this one does, up to the device.
            const auto *xkb = reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event);
            relevant = relevant || ((event->response_type & 0x7f) == m_xkbEvent && xkb->deviceID == m_device);
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection) != 0) {
            // The display went away: nothing more will come.
            m_socket->setEnabled(false);
            return;
        }
        if (!relevant) {
            return;
        }
        read();
        fromSocket = false;
    }
}
