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
    // named `name`, searched in reading order; none when there is none.
    std::optional<QRect> find(qint64 pid, const QString &name);

private:
    struct Node
    {
        QString service;
        QString path;
    };
    QList<Node> children(const Node &node);
    QString name(const Node &node);
    bool showing(const Node &node);
    std::optional<QRect> extents(const Node &node);
    std::optional<QRect> search(const Node &node, const QString &name, int depth, int &budget);

    QDBusConnection m_bus;
};
