#pragma once

#include "platform/accessibility.h"

#include <memory>
#include <optional>

// Where the user is typing: the frontmost application and its focused element, captured
// when an insertion is asked for. A small value, copied freely; it is never refreshed, so
// a focus that moved afterwards makes unchanged() false instead of redirecting the text.
// Captured and checked on the main thread only.
class Recipient final
{
public:
    // The current target, or none: no frontmost application, this application itself,
    // accessibility off, or no focused element.
    static std::optional<Recipient> capture(std::shared_ptr<Accessibility> accessibility);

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
