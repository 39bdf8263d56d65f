/*
 * Makes and opens folders that only their owner can change. create walks down the path and makes
 * what is missing, while open runs safe on the folder it has just opened.
 */
#include "privatefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace PrivateFolder {

namespace {

[[noreturn]] void fail(int error)
{
    throw std::system_error(error, std::generic_category());
}

} // namespace

void create(const QString &path)
{
    const std::string full = QFile::encodeName(QDir::cleanPath(path)).toStdString();
    // Each slash after the first character ends a prefix, and so does the end of the path: /a/b
    // gives /a, then /a/b. Parents thus exist before their children.
    for (std::size_t end = 1; end <= full.size(); ++end) {
        if (end != full.size() && full[end] != '/') {
            continue;
        }
        const std::string prefix = full.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // The umask may have taken bits away; the folder must be exactly 0700.
            if (::chmod(prefix.c_str(), 0700) != 0) {
                fail(errno);
            }
        } else if (errno != EEXIST) {
            fail(errno);
        } else if (struct stat existing {};
                   ::stat(prefix.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
            // Something else holds the folder's name: the creation failed, as mkdir said.
            fail(EEXIST);
        }
    }
}

int open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    // The check reads the descriptor, not the path, so it concerns the very folder that was
    // opened.
    if (::fstat(fd, &status) != 0 || !safe(status)) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool safe(const struct stat &status)
{
    return status.st_uid == ::getuid() && (status.st_mode & 0022) == 0;
}

} // namespace PrivateFolder
