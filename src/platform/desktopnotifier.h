#pragma once

#include "notifier.h"

#include <QDBusContext>
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>

// Notifications through org.freedesktop.Notifications on the session bus. Calls never
// wait for the notification server; without one (or without a session bus) nothing is
// shown and nothing fails. An action runs only for a notification this object showed,
// picked on the server that showed it: a server that leaves takes its notifications'
// actions with it, whoever takes the name next.
class DesktopNotifier final : public QObject, public Notifier, protected QDBusContext
{
    Q_OBJECT

public:
    // Actions kept at once; past it the oldest is forgotten and its notification closed.
    static constexpr std::size_t actionLimit = 16;
    // How long the server may take to answer a notification.
    static constexpr int answerLimit = 10'000; // milliseconds

    explicit DesktopNotifier(QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body, const QString &action,
                std::function<void()> act) override;

private Q_SLOTS:
    // The bus delivers the server's signals here; only notifications shown by this
    // object, and by the server that sends the signal, are acted on.
    void actionInvoked(uint id, const QString &key);
    void notificationClosed(uint id, uint reason);

private:
    struct Action
    {
        QString server; // the unique bus name of the server that showed it
        std::uint64_t order = 0;
        std::function<void()> act;
    };

    void serverChanged(const QString &server);
    // The entry for `id` when the signal being delivered comes from its server.
    std::map<uint, Action>::iterator fromItsServer(uint id);
    void keep(uint id, Action action);

    // The server as last seen: its unique name, empty while no one holds the name; none
    // before the first answer or change.
    std::optional<QString> m_server;
    std::uint64_t m_shown = 0;
    std::map<uint, Action> m_actions;
};
