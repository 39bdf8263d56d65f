/*
 * Captures the focused element once and later tells whether it still has the focus. capture()
 * reads the focus as of a given moment, while unchanged() asks for the present one through
 * focused() and compares both application and element with the stored pair. Both use the same
 * shared accessibility object.
 */
#include "recipient.h"

#include <unistd.h>

Recipient::Recipient(std::shared_ptr<Accessibility> accessibility, Accessibility::Application app,
                     Accessibility::Element element)
    : m_accessibility(std::move(accessibility)), m_app(std::move(app)), m_element(std::move(element))
{
}

std::optional<Accessibility::Element> Recipient::focused(Accessibility &accessibility,
                                                         const Accessibility::Application &app)
{
    // Our own windows and popover are never a target.
    if (app.pid == static_cast<std::int64_t>(::getpid())) {
        return std::nullopt;
    }
    // An application that has quit or is no longer active yields no element, which unchanged()
    // reports as a change.
    if (!accessibility.running(app) || !accessibility.active(app)) {
        return std::nullopt;
    }
    return accessibility.focused(app);
}

std::optional<Recipient> Recipient::capture(std::shared_ptr<Accessibility> accessibility, Absence *absence,
                                           std::chrono::steady_clock::time_point moment)
{
    const auto missing = [absence](Absence why) {
        if (absence != nullptr) {
            *absence = why;
        }
        return std::nullopt;
    };
    if (!accessibility || !accessibility->enabled()) {
        return missing(Absence::access);
    }
    // Being active is not required here, unlike in focused(): the focus belongs to `moment`, and
    // another application may be in front by now.
    auto focus = accessibility->focusAt(moment);
    // Our own windows and popover are never a target.
    if (!focus || focus->app.pid == static_cast<std::int64_t>(::getpid()) || !accessibility->running(focus->app)) {
        return missing(Absence::field);
    }
    return Recipient(std::move(accessibility), std::move(focus->app), std::move(focus->element));
}

bool Recipient::unchanged() const
{
    if (!m_accessibility->enabled()) {
        return false;
    }
    const auto app = m_accessibility->frontmost();
    if (!app || *app != m_app) {
        return false;
    }
    const auto element = focused(*m_accessibility, *app);
    return element && *element == m_element;
}
