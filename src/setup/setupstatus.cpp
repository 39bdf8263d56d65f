#include "setupstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetupStatus {

namespace {

// Creates each missing folder of `path` with mode 0700; existing ones are left alone.
bool makeFolder(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        const QByteArray name = QFile::encodeName(current);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file beside the old one, renamed over it: the rename replaces whatever is at the
// path, a symbolic link included, and never writes into what a link points to.
bool replace(const QString &target, const std::string &bytes)
{
    const QByteArray path = QFile::encodeName(target);
    const QString name =
        QStringLiteral(".setup-status-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray temporary = QFile::encodeName(QFileInfo(target).dir().filePath(name));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The mode is exact whatever the umask.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

QString folder()
{
    return QDir::homePath() + QStringLiteral("/Library/Caches/app.tovask.Tovask");
}

QString path()
{
    return folder() + QStringLiteral("/setup-status.json");
}

std::string content(const Members &members)
{
    // nlohmann::json keeps object members in key order.
    nlohmann::json object = nlohmann::json::object();
    for (const auto &[key, value] : members) {
        object[key] = value;
    }
    return object.dump();
}

bool write(const Members &members)
{
    try {
        const std::string bytes = content(members);
        if (!makeFolder(folder())) {
            return false;
        }
        return replace(path(), bytes);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace SetupStatus
