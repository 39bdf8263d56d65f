/*
 * Looks up elements of a running program with blocking D-Bus calls on the accessibility bus. A
 * lookup starts at the registry's root, picks the application whose bus name belongs to the wanted
 * process, and walks down from it depth first, matching on state and name. A failed or timed-out
 * call yields an empty list, zero, an empty string or no value, not an error.
 */
#include "accessibletree.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int enabledBit = 8;  // ATSPI_STATE_ENABLED
constexpr int showingBit = 25; // ATSPI_STATE_SHOWING
// Milliseconds for a single call; one search makes several calls per element, so its total can be
// far longer.
constexpr int callTimeout = 3000;

// The accessibility bus is separate from the session bus, which only hands out its address. Qt
// files the connection under the name given here, so trees made in one process share it.
QDBusConnection accessibilityBus()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, callTimeout);
    const QString address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                ? reply.arguments().constFirst().toString()
                                : QString();
    return QDBusConnection::connectToBus(address, QStringLiteral("tovask-e2e-a11y"));
}

} // namespace

AccessibleTree::AccessibleTree() : m_bus(accessibilityBus()) {}

QList<AccessibleTree::Node> AccessibleTree::children(const Node &node)
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, accessible, QStringLiteral("GetChildren")),
        QDBus::Block, callTimeout);
    QList<Node> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return result;
    }
    // Stays const: on a const QDBusArgument the begin and end calls read, while the non-const
    // overloads of beginStructure() and endStructure() write.
    const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        result.append({service, path.path()});
    }
    list.endArray();
    return result;
}

QString AccessibleTree::name(const Node &node)
{
    // Name is a property, not a method, so its value comes back inside a variant that has to be
    // unwrapped once more.
    QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << accessible << QStringLiteral("Name");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, callTimeout);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString()
               : QString();
}

uint AccessibleTree::states(const Node &node)
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, accessible, QStringLiteral("GetState")),
        QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // No bits set reads as not showing, so search() skips an element that does not answer.
        return 0;
    }
    QList<uint> words;
    qvariant_cast<QDBusArgument>(reply.arguments().constFirst()) >> words;
    return words.isEmpty() ? 0 : words.constFirst();
}

std::optional<QRect> AccessibleTree::extents(const Node &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.Component"),
                                                       QStringLiteral("GetExtents"));
    call << 0u; // screen coordinates
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const auto box = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

std::optional<QRect> AccessibleTree::search(const Node &node, const QString &wanted, bool enabled, int depth,
                                            int &budget)
{
    // The whole walk shares one budget through the reference: starting from 2000, the 2000th
    // element brings it to 0 and is still examined, the 2001st makes it -1 and is not. With the
    // depth limit this ends the walk even if elements refer back to each other.
    if (--budget < 0 || depth > 40) {
        return std::nullopt;
    }
    const uint state = depth > 0 ? states(node) : 0;
    // An element that is not showing hides its whole subtree from the search. The application
    // itself, at depth 0, is exempt from this and from the name check.
    if (depth > 0 && (state & (1u << showingBit)) == 0) {
        return std::nullopt;
    }
    if (depth > 0 && name(node) == wanted) {
        return !enabled || (state & (1u << enabledBit)) != 0 ? extents(node) : std::nullopt;
    }
    for (const Node &child : children(node)) {
        if (auto found = search(child, wanted, enabled, depth + 1, budget)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<QRect> AccessibleTree::find(qint64 pid, const QString &wanted, bool enabled)
{
    const Node desktop{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Node &app : children(desktop)) {
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(app.service);
        if (!owner.isValid() || owner.value() != pid) {
            continue;
        }
        int budget = 2000;
        // Only the first application entry of the process is searched; finding nothing there ends
        // the lookup.
        return search(app, wanted, enabled, 0, budget);
    }
    return std::nullopt;
}

std::optional<QString> AccessibleTree::text(const QString &service, const QString &path)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    call << 0 << -1; // from the start to the end
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // An empty field gives an empty string, which differs from no value, the sign of a failed
    // call.
    return reply.arguments().constFirst().toString();
}
