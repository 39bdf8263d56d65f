#pragma once

#include "platform/accessibility.h"

#include <chrono>
#include <memory>
#include <optional>

// Where the user is typing: the frontmost application and its focused element, captured
// when an insertion is asked for. A small value, copied freely; it is never refreshed, so
// a focus that moved afterwards makes unchanged() false instead of redirecting the text.
// Capturing and checking ask the accessibility layer, so both run off the main thread.
class Recipient final
{
public:
    // Why there is no target.
    enum class Absence {
        access, // accessibility is off or its bus cannot be reached
        field,  // no frontmost application, this application itself, or no focused element
    };

    // The target at `moment` (just now, unless a moment ago is asked for), or none, with
    // the reason in `absence` when it is given.
    static std::optional<Recipient> capture(
        std::shared_ptr<Accessibility> accessibility, Absence *absence = nullptr,
        std::chrono::steady_clock::time_point moment = std::chrono::steady_clock::now());

    // The same application is still frontmost and the same element still has the focus.
    bool unchanged() const;

    const Accessibility::Application &app() const { return m_app; }
    const Accessibility::Element &element() const { return m_element; }

private:
    Recipient(std::shared_ptr<Accessibility> accessibility, Accessibility::Application app,
              Accessibility::Element element);
    static std::optional<Accessibility::Element> focused(Accessibility &accessibility,
                                                         const Accessibility::Application &app);

    std::shared_ptr<Accessibility> m_accessibility;
    Accessibility::Application m_app;
    Accessibility::Element m_element;
};
