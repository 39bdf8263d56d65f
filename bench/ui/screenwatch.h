#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

// Watches the X server from outside the programs a benchmark times, as a user's eyes
// would: when a window of a process is mapped and when the server first asks it to draw
// (its first expose after the map), and when a pointer button goes down. Every moment is
// when this client received the event, read as soon as it arrives.
class ScreenWatch final
{
public:
    using Clock = std::chrono::steady_clock;
    using Window = std::uint32_t;

    // Connects to DISPLAY; ready() is false without a display or the input extension.
    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool ready() const { return m_ready; }

    struct Shown
    {
        Window window = 0;
        Clock::time_point mapped;
        Clock::time_point exposed;
    };
    // Waits until a window of process `pid` whose size satisfies `fits`, mapped at `since`
    // or later, is exposed; none when that does not happen within `timeout`.
    std::optional<Shown> awaitShown(pid_t pid, const std::function<bool(int, int)> &fits, Clock::time_point since,
                                    Clock::duration timeout);
    // Waits until `window` is no longer mapped.
    bool awaitHidden(Window window, Clock::duration timeout);
    // Forgets the button presses seen so far, then waits for the next one; returns when it
    // arrived.
    std::optional<Clock::time_point> awaitPress(const std::function<void()> &press, Clock::duration timeout);
    // The middle of `window` on the screen.
    std::optional<std::pair<int, int>> centre(Window window);

private:
    struct Seen
    {
        int width = 0;
        int height = 0;
        std::optional<Clock::time_point> mapped;
        std::optional<Clock::time_point> exposed;
        std::optional<pid_t> pid;
    };
    // Reads what the server has sent, waiting at most until `until` for the first event.
    void pump(Clock::time_point until);
    void watch(Window window, int width, int height);
    pid_t owner(Window window, Seen &seen);

    xcb_connection_t *m_xcb = nullptr;
    bool m_ready = false;
    Window m_root = 0;
    std::uint8_t m_inputOpcode = 0;
    std::uint32_t m_pidAtom = 0;
    std::map<Window, Seen> m_windows;
    std::optional<Clock::time_point> m_press;
};
