#pragma once

#include "platform/accessibility.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

// A desktop for tests: which application is frontmost, which of them are running and
// active, and which element each one has focused, all set directly by the test before
// the code under test asks.
class FakeAccessibility final : public Accessibility
{
public:
    bool on = true;
    std::optional<Application> front;
    std::map<std::string, bool> gone;     // by bus name: left the bus
    std::map<std::string, bool> inactive; // by bus name: no active window
    std::map<std::string, Element> focus; // by bus name
    int frontmostCalls = 0;
    // How long each look for the frontmost application takes, as with a hung program.
    std::chrono::milliseconds stall{0};

    bool enabled() override { return on; }
    std::optional<Application> frontmost() override
    {
        ++frontmostCalls;
        std::this_thread::sleep_for(stall);
        return front;
    }
    bool running(const Application &app) override { return !gone[app.bus]; }
    bool active(const Application &app) override { return !inactive[app.bus]; }
    std::optional<Element> focused(const Application &app) override
    {
        const auto found = focus.find(app.bus);
        return found == focus.end() ? std::nullopt : std::optional<Element>(found->second);
    }

    // The desktop as it is now; a fake keeps no history.
    std::optional<Focus> focusAt(std::chrono::steady_clock::time_point) override
    {
        const auto app = frontmost();
        if (!app || gone[app->bus] || inactive[app->bus]) {
            return std::nullopt;
        }
        const auto element = focused(*app);
        return element ? std::optional<Focus>(Focus{*app, *element}) : std::nullopt;
    }

    // Puts `app` in front with `element` focused.
    void show(const Application &app, const Element &element)
    {
        front = app;
        focus[app.bus] = element;
    }
};
