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
    if (!accessibility.running(app) || !accessibility.active(app) || !accessibility.enabled()) {
        return std::nullopt;
    }
    return accessibility.focused(app);
}

std::optional<Recipient> Recipient::capture(std::shared_ptr<Accessibility> accessibility)
{
    if (!accessibility) {
        return std::nullopt;
    }
    const auto app = accessibility->frontmost();
    if (!app) {
        return std::nullopt;
    }
    auto element = focused(*accessibility, *app);
    if (!element) {
        return std::nullopt;
    }
    return Recipient(std::move(accessibility), *app, std::move(*element));
}

bool Recipient::unchanged() const
{
    const auto app = m_accessibility->frontmost();
    if (!app || *app != m_app) {
        return false;
    }
    const auto element = focused(*m_accessibility, *app);
    return element && *element == m_element;
}
