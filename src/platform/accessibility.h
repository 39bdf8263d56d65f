#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What capturing a typing target needs from the desktop's accessibility layer: which
// application has the active window and which of its elements has the keyboard focus.
// Applications and elements are named by their accessibility bus name (and object
// path), so two captures of the same field compare equal. Every call asks other programs
// and may block the calling thread for about a second: the application makes them on
// its background threads, never on the main thread.
class Accessibility
{
public:
    struct Application
    {
        std::string bus;
        std::int64_t pid = 0;
        bool operator==(const Application &) const = default;
    };
    struct Element
    {
        std::string bus;
        std::string path;
        bool operator==(const Element &) const = default;
    };

    struct Focus
    {
        Application app;
        Element element;
        bool operator==(const Focus &) const = default;
    };

    virtual ~Accessibility() = default;

    // Assistive technologies are switched on for this desktop session and their bus
    // can be reached.
    virtual bool enabled() = 0;
    // The application whose window is active, if any. A backend may leave this process
    // out, since its own windows are never a target.
    virtual std::optional<Application> frontmost() = 0;
    // The application is still connected to the accessibility bus.
    virtual bool running(const Application &app) = 0;
    // One of the application's windows is active.
    virtual bool active(const Application &app) = 0;
    // The application's element that has the keyboard focus.
    virtual std::optional<Element> focused(const Application &app) = 0;
    // The application whose window was active at `moment`, a moment ago, and its element
    // that had the keyboard focus then, if any (and not this process): what the user was
    // typing into just before one of our windows took the keyboard.
    virtual std::optional<Focus> focusAt(std::chrono::steady_clock::time_point moment) = 0;

    // The desktop's own accessibility layer, shared by the whole process.
    static std::shared_ptr<Accessibility> system();
};
