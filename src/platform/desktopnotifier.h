#pragma once

#include "notifier.h"

#include <QObject>

#include <map>

// Notifications through org.freedesktop.Notifications on the session bus. Calls never
// wait for the notification server; without one (or without a session bus) nothing is
// shown and nothing fails.
class DesktopNotifier final : public QObject, public Notifier
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body, const QString &action,
                std::function<void()> act) override;

private Q_SLOTS:
    // The bus delivers the server's signals here; only notifications shown by this
    // object are acted on.
    void actionInvoked(uint id, const QString &key);
    void notificationClosed(uint id, uint reason);

private:
    // Actions of the notifications still on screen, by the server's id.
    std::map<uint, std::function<void()>> m_actions;
};
