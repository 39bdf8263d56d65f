#pragma once

#include <QString>

#include <functional>

// The desktop's notifications: a short summary, a body, and one action. Main thread only.
class Notifier
{
public:
    virtual ~Notifier() = default;

    // Shows `summary` and `body` with a button labelled `action`; `act` runs on the main
    // thread when the user picks the button or the notification itself. Returns at once,
    // and does nothing on a desktop that shows no notifications.
    virtual void notify(const QString &summary, const QString &body, const QString &action,
                        std::function<void()> act) = 0;
};
