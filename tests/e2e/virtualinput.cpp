// A pointer and a keyboard for a wlroots compositor, made over its virtual-pointer and
// virtual-keyboard protocols: what the end-to-end runs on a headless desktop use instead
// of a hand on real devices.
//
// Usage: tovask-e2e-input WIDTHxHEIGHT (the size of the output layout)
// Commands on standard input, one a line; each is answered "ok" once the compositor has
// handled it, or "error: <why>":
//   move X Y         the pointer to X, Y of the layout
//   press, release   the left button goes down or up; "click" does both
//   down KEY, up KEY a key by its XKB name (Escape, Return, Alt_R, a, ...) goes down or up
//   key KEY[+KEY...] the keys go down in order and up in reverse (Control_L+m)
#include "virtual-keyboard-client.h"
#include "virtual-pointer-client.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
    zwp_virtual_keyboard_manager_v1 *keyboards = nullptr;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void withdrawn(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announced, withdrawn};

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

// The default keymap of the system (the XKB_DEFAULT_* variables may choose another),
// as the keyboard's keymap and as the table that turns key names into key codes, and
// the state of its modifiers, which the compositor is told with each key.
class Keymap
{
public:
    Keymap()
        : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)),
          m_keymap(m_context ? xkb_keymap_new_from_names(m_context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr),
          m_state(m_keymap ? xkb_state_new(m_keymap) : nullptr)
    {
    }
    ~Keymap()
    {
        xkb_state_unref(m_state);
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;

    bool valid() const { return m_state != nullptr; }

    // Sends the keymap to `keyboard` through a sealed memory file.
    bool sendTo(zwp_virtual_keyboard_v1 *keyboard) const
    {
        char *text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text) {
            return false;
        }
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("tovask-e2e-keymap", MFD_CLOEXEC);
        bool written = fd >= 0;
        for (std::size_t done = 0; written && done < size;) {
            const ssize_t n = ::write(fd, text + done, size - done);
            written = n > 0;
            done += written ? static_cast<std::size_t>(n) : 0;
        }
        std::free(text);
        if (written) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    }

    // The Linux key code of the first key that gives `name` unshifted in the first layout.
    std::optional<uint32_t> code(const std::string &name) const
    {
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (wanted == XKB_KEY_NoSymbol) {
            return std::nullopt;
        }
        for (xkb_keycode_t key = xkb_keymap_min_keycode(m_keymap); key <= xkb_keymap_max_keycode(m_keymap); ++key) {
            const xkb_keysym_t *symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &symbols);
            for (int i = 0; i < count; ++i) {
                if (symbols[i] == wanted && key >= 8) {
                    return key - 8;
                }
            }
        }
        return std::nullopt;
    }

    // Presses or releases the key of Linux code `code` on `keyboard`, with the modifiers
    // that follow from it.
    void press(zwp_virtual_keyboard_v1 *keyboard, uint32_t code, bool down)
    {
        zwp_virtual_keyboard_v1_key(keyboard, now(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(m_state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

private:
    xkb_context *m_context;
    xkb_keymap *m_keymap;
    xkb_state *m_state;
};

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

int main(int argc, char **argv)
{
    unsigned width = 0;
    unsigned height = 0;
    if (argc != 2 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || width == 0 || height == 0) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT\n", argv[0]);
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "tovask-e2e-input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.pointers) {
        std::fprintf(stderr, "tovask-e2e-input: the compositor offers no seat or no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    Keymap keymap;
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    if (globals.keyboards && keymap.valid()) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
        if (!keymap.sendTo(keyboard)) {
            std::fprintf(stderr, "tovask-e2e-input: the keymap could not be sent\n");
            return 1;
        }
    }
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "tovask-e2e-input: the compositor refused the devices\n");
        return 1;
    }

    auto button = [&](uint32_t state) {
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    auto keyEvent = [&](const std::string &name, bool down) -> std::string {
        if (!keyboard) {
            return "the compositor offers no virtual keyboard";
        }
        const std::optional<uint32_t> code = keymap.code(name);
        if (!code) {
            return "no key gives " + name;
        }
        keymap.press(keyboard, *code, down);
        return {};
    };

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        std::string argument;
        words >> command >> argument;
        std::string failure;
        if (command == "move") {
            long x = -1;
            long y = -1;
            std::istringstream(argument) >> x;
            words >> y;
            if (x < 0 || y < 0 || x > long(width) || y > long(height)) {
                failure = "outside the layout: " + line;
            } else {
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), uint32_t(x), uint32_t(y), width, height);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (command == "press" || command == "click") {
            button(WL_POINTER_BUTTON_STATE_PRESSED);
            if (command == "click") {
                button(WL_POINTER_BUTTON_STATE_RELEASED);
            }
        } else if (command == "release") {
            button(WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "down" || command == "up") {
            failure = keyEvent(argument, command == "down");
        } else if (command == "key") {
            const std::vector<std::string> keys = split(argument, '+');
            std::size_t pressed = 0;
            for (; pressed < keys.size() && failure.empty(); ++pressed) {
                failure = keyEvent(keys[pressed], true);
            }
            // Only the keys that went down come up again.
            for (std::size_t i = failure.empty() ? pressed : pressed - 1; i-- > 0;) {
                keyEvent(keys[i], false);
            }
        } else {
            failure = "unknown command: " + line;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::cout << "error: the compositor closed the connection" << std::endl;
            return 1;
        }
        std::cout << (failure.empty() ? std::string("ok") : "error: " + failure) << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
