#include "formerfile.h"

#include "bridge/descriptor.h"
#include "privatefolder.h"
#include "temporaryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace FormerFile {

namespace {

// The former file's bytes, read as the store reads: at most `limit` + 1 of them.
bool readSafely(int folder, const std::string &name, std::int64_t limit, std::string &bytes, ino_t &inode)
{
    const Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        !PrivateFolder::safe(status) || status.st_size > limit) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(limit) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    inode = status.st_ino;
    return static_cast<std::int64_t>(got) == status.st_size;
}

// Puts `bytes` at `name` through a temporary file, never over an existing file.
bool place(int folder, const Move &move, const std::string &bytes)
{
    const std::optional<std::string> temporary = TemporaryFile::write(folder, move.temporaryPrefix, bytes);
    if (!temporary) {
        return false;
    }
    const bool placed = ::linkat(folder, temporary->c_str(), folder, move.name.c_str(), 0) == 0;
    ::unlinkat(folder, temporary->c_str(), 0);
    return placed && ::fsync(folder) == 0;
}

// The former folder, then its parents up to `top`, each only if empty now.
void removeEmptied(const Move &move)
{
    const QString top = QDir::cleanPath(move.top);
    QString folder = QDir::cleanPath(move.from);
    while (::rmdir(QFile::encodeName(folder).constData()) == 0 && folder.startsWith(top + u'/')) {
        folder = QFileInfo(folder).path();
    }
}

} // namespace

bool move(const Move &move)
{
    const Descriptor from(PrivateFolder::open(move.from));
    if (from.get() < 0) {
        return false;
    }
    struct stat there {};
    if (::fstatat(from.get(), move.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        return false; // nothing to move
    }
    std::string bytes;
    ino_t inode = 0;
    if (!readSafely(from.get(), move.name, move.limit, bytes, inode)) {
        return false;
    }
    try {
        PrivateFolder::create(move.to);
    } catch (const std::system_error &) {
        return false;
    }
    const Descriptor to(PrivateFolder::open(move.to));
    // A writer busy in the new folder has a file there, or soon will: the old one waits.
    if (to.get() < 0 || ::flock(to.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    TemporaryFile::removeLeftovers(to.get(), move.temporaryPrefix);
    if (::fstatat(to.get(), move.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT ||
        !place(to.get(), move, bytes)) {
        return false;
    }
    // The old file goes only if it is still the one copied.
    if (::fstatat(from.get(), move.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == inode) {
        ::unlinkat(from.get(), move.name.c_str(), 0);
    }
    removeEmptied(move);
    return true;
}

} // namespace FormerFile
