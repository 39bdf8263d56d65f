/*
 * Writes whole files through POSIX calls, turning errors from open, write and close into
 * exceptions, and derives the path of a neighbouring file.
 */
#include "filewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

void writeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    qsizetype done = 0;
    // write may accept fewer bytes than asked, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category());
        }
        done += n;
    }
    // Some file systems report a failed write only on closing.
    if (::close(fd) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

QByteArray beside(const QByteArray &path, const QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/tmp/a.png" with "setup.png" gives "/tmp/setup.png"; a path without a slash gives the bare
    // name.
    return slash < 0 ? name : path.left(slash + 1) + name;
}
