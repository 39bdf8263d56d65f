#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <optional>

// Reads another program's widgets the way a screen reader does, over the accessibility
// bus: which of its elements is shown under a name, and where on the screen.
class AccessibleTree final
{
public:
    // Connects to the accessibility bus of the session bus this process is on.
    AccessibleTree();
    bool connected() const { return m_bus.isConnected(); }

    // The screen rectangle of the first element of process `pid` that is showing and
    // named `name`, searched in reading order; none when there is none, or when `enabled`
    // asks for one that can be used and the first one found cannot.
    std::optional<QRect> find(qint64 pid, const QString &name, bool enabled = false);

    // The whole text of the element at `path` of the program at bus name `service`, as
    // its Text interface reads it; none when it does not answer.
    std::optional<QString> text(const QString &service, const QString &path);

private:
    struct Node
    {
        QString service;
        QString path;
    };
    QList<Node> children(const Node &node);
    QString name(const Node &node);
    // The first word of its state set (ATSPI_STATE_* bits 0 to 31).
    uint states(const Node &node);
    std::optional<QRect> extents(const Node &node);
    std::optional<QRect> search(const Node &node, const QString &name, bool enabled, int depth, int &budget);

    QDBusConnection m_bus;
};
