/*
 * Launches a dbus-daemon on a generated configuration and joins the process to it: start() writes
 * the file, reads the address the daemon prints, exports it and connects, while the destructor
 * ends the daemon before its folder goes.
 */
#include "privatebus.h"

#include "eventloop.h"

#include <QDBusConnection>
#include <QFile>

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

bool PrivateBus::start()
{
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!m_folder.isValid() || !config.open(QIODevice::WriteOnly)) {
        return false;
    }
    config.write("<busconfig><type>session</type><listen>unix:dir=" + m_folder.path().toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file"), config.fileName(),
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The daemon prints its address to standard output, so a full line there means that the bus is
    // listening.
    if (!m_daemon.waitForStarted(10'000) ||
        !waitUntil([this] { return m_daemon.canReadLine(); }, std::chrono::seconds(20))) {
        return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // Must precede the first sessionBus() call, because Qt opens that shared connection once, from
    // the address it finds then.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return QDBusConnection::sessionBus().isConnected();
}
