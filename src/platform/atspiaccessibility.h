#pragma once

#include "accessibility.h"

#include <memory>

// Accessibility through AT-SPI2: the session's org.a11y.Status says whether it is on;
// the frontmost application is the one with an ACTIVE frame; the focused element comes
// from focus events, checked against its current state, or else from a bounded search
// of the active frame. Connects to the accessibility bus only once it is enabled.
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

    // How long one query may wait for an application's answer.
    static constexpr int timeout = 350;

private:
    struct State;
    // Connects to the accessibility bus and starts following focus events; false when
    // the bus cannot be reached.
    bool connect();

    std::unique_ptr<State> m_state;
};
