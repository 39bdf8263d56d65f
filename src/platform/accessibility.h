#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What capturing a typing target needs from the desktop's accessibility layer: which
// application has the active window and which of its elements has the keyboard focus.
// Applications and elements are named by their accessibility bus name (and object
// path), so two captures of the same field compare equal. Every call is made on the
// main thread and may block it for about the accessibility timeout.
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

    virtual ~Accessibility() = default;

    // Assistive technologies are switched on for this desktop session.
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

    // The desktop's own accessibility layer, shared by the whole process.
    static std::shared_ptr<Accessibility> system();
};
