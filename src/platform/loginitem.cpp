/*
 * Keeps one desktop entry in the user's autostart folder, and that file is the whole state:
 * nothing is cached, so a change made from outside shows at the next read. entryPath names the
 * file for reading, writing and deleting alike. enable replaces it as a whole, disable unlinks it,
 * and enabled parses it for the two keys that can switch it off. Failures to write or remove it
 * become std::system_error through fail, while openSettings reports nothing.
 */
#include "loginitem.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace LoginItem {

namespace {

const QString appId = QStringLiteral("app.tovask.Tovask");

[[noreturn]] void fail(int error)
{
    throw std::system_error(error, std::generic_category());
}

// A desktop-entry string value: backslash and control characters escaped.
QString escapedValue(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c == u'\\') {
            result += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            result += QStringLiteral("\\n");
        } else if (c == u'\t') {
            result += QStringLiteral("\\t");
        } else if (c == u'\r') {
            result += QStringLiteral("\\r");
        } else {
            result += c;
        }
    }
    return result;
}

// One Exec argument, quoted when it holds a character the Exec key reserves.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    // An empty argument is quoted as well, since bare it would vanish from the command line.
    bool plain = !argument.isEmpty();
    for (const QChar c : argument) {
        plain = plain && !reserved.contains(c);
    }
    if (plain) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // These four keep a special meaning inside the quotes and need a backslash. A percent sign
        // is doubled because Exec reads a single one as the start of a field code: /opt/a$b 5%
        // becomes "/opt/a\$b 5%%".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    return quoted + u'"';
}

bool isTrue(const QString &value)
{
    return value.trimmed() == QStringLiteral("true");
}

} // namespace

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           appId + QStringLiteral(".desktop");
}

bool enabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only inside this group, so a Hidden=true under some other heading does
            // not switch the entry off.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if ((key == QStringLiteral("Hidden") && isTrue(value)) ||
            (key == QStringLiteral("X-GNOME-Autostart-enabled") && value.trimmed() == QStringLiteral("false"))) {
            return false;
        }
    }
    return true;
}

void enable(const QString &executable)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        fail(errno != 0 ? errno : EACCES);
    }
    // Exec is escaped twice, first as an argument and then as a string value: /opt/a$b ends in the
    // file as "/opt/a\\$b". TryExec holds a plain path and needs only the second step. One arg
    // call fills the three places in a single pass, so a %3 inside the path is not replaced in
    // turn.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tovask\n"
                                         "Comment=Local dictation from the tray\n"
                                         "Exec=%1\n"
                                         "TryExec=%2\n"
                                         "Icon=%3\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapedValue(execArgument(executable)), escapedValue(executable), appId);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure halfway leaves
    // the previous entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(errno != 0 ? errno : EACCES);
    }
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // Taken before cancelWriting, whose own system calls may change errno.
        const int error = errno != 0 ? errno : EIO;
        file.cancelWriting();
        fail(error);
    }
}

void disable()
{
    const QByteArray path = QFile::encodeName(entryPath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        fail(errno);
    }
}

void openSettings()
{
    // Tried in order: a tool that is not installed or does not start gives way to the next, and
    // the folder comes last.
    for (const QString &tool : {QStringLiteral("gnome-session-properties"), QStringLiteral("systemsettings")}) {
        const QString program = QStandardPaths::findExecutable(tool);
        if (!program.isEmpty()) {
            const QStringList arguments = tool == QStringLiteral("systemsettings")
                                              ? QStringList{QStringLiteral("kcm_autostart")}
                                              : QStringList{};
            if (QProcess::startDetached(program, arguments)) {
                return;
            }
        }
    }
    const QString folder = QFileInfo(entryPath()).absolutePath();
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace LoginItem
