#pragma once

#include "accessibility.h"
#include "accessibilityloop.h"

#include <QPointer>

#include <chrono>
#include <memory>

class AccessibilitySwitch;

// Accessibility through AT-SPI2: the session's org.a11y.Status says whether it is on;
// the frontmost application is the one with an ACTIVE frame; the focused element comes
// from focus events, checked against its current state, or else from a bounded search
// of the active frame. Connects to the accessibility bus only once it is enabled.
//
// Every AT-SPI call runs on a thread of its own with a main context of its own, so that
// neither the library's event handling nor a slow or stopped application ever runs on
// or holds the thread that draws. Each question waits for its answer at most `deadline`.
class AtspiAccessibility final : public Accessibility
{
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility &) = delete;
    AtspiAccessibility &operator=(const AtspiAccessibility &) = delete;

    bool enabled() override;
    std::optional<Application> frontmost() override;
    bool running(const Application &app) override;
    bool active(const Application &app) override;
    std::optional<Element> focused(const Application &app) override;
    std::optional<Focus> focusAt(std::chrono::steady_clock::time_point moment) override;

    // How long one call may wait for an application's answer, in milliseconds.
    static constexpr int timeout = 350;
    // How long one question may take as a whole.
    static constexpr std::chrono::milliseconds deadline{1000};

private:
    struct State;
    // The switch as last heard on the session bus: -1 before any answer, else 0 or 1.
    static int heard(const QPointer<AccessibilitySwitch> &accessibilitySwitch);

    AccessibilityLoop m_loop;
    // Lives on the loop's thread and is touched only there.
    std::unique_ptr<State> m_state;
    // Lives on the main thread, as long as the application.
    QPointer<AccessibilitySwitch> m_switch;
};
