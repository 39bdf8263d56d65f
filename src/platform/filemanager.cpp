/*
 * Makes one asynchronous D-Bus call and turns its result into one Outcome for `done`, with opening
 * the parent folder as the fallback. Without a bus connection the fallback runs and `done` is
 * called before reveal() returns; otherwise the finished handler does both later, from the event
 * loop.
 */
#include "filemanager.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManager {

namespace {

Outcome openFolder(const QString &path)
{
    // absolutePath() drops the last component, so /home/a/b.txt opens /home/a.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())) ? Outcome::folderOpened
                                                                                         : Outcome::failed;
}

} // namespace

void reveal(const QString &path, QObject *context, std::function<void(Outcome)> done,
            std::chrono::milliseconds deadline)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(openFolder(path));
        return;
    }
    const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message.setArguments({QStringList{file.toString(QUrl::FullyEncoded)}, QString()});
    // `context` owns the watcher, so destroying it drops a pending answer and `done` is not
    // called.
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(message, static_cast<int>(deadline.count())), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                     [path, done = std::move(done)](QDBusPendingCallWatcher *answered) {
                         // Deferred, because the watcher is still emitting this signal and is read
                         // just below.
                         answered->deleteLater();
                         const QDBusPendingReply<> reply = *answered;
                         if (!reply.isError()) {
                             done(Outcome::shown);
                         } else if (const QDBusError::ErrorType error = reply.error().type();
                                    error == QDBusError::NoReply || error == QDBusError::Timeout ||
                                    error == QDBusError::TimedOut) {
                             done(Outcome::noAnswer);
                         } else {
                             // Reached for errors such as ServiceUnknown, where no window can be
                             // expected from the call.
                             done(openFolder(path));
                         }
                     });
}

} // namespace FileManager
