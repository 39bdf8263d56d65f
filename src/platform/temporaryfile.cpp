/*
 * Creates uniquely named files in a folder given by an open descriptor, and finds and deletes
 * those still lying there. make and matches hold the two halves of one naming rule, so the form
 * must change in both together or leftovers are no longer recognised. Files are created and
 * removed relative to the descriptor, so the folder's path is not looked up again between steps.
 */
#include "temporaryfile.h"

#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TemporaryFile {

std::string make(std::string_view prefix)
{
    return std::string(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool matches(std::string_view prefix, std::string_view name)
{
    // 32 hexadecimal digits and 4 dashes, the dashes at 8, 13, 18 and 23. Lower-case digits are
    // refused, because make() gives upper case.
    constexpr std::size_t uuidLength = 36;
    if (name.size() != prefix.size() + uuidLength || !name.starts_with(prefix)) {
        return false;
    }
    const std::string_view uuid = name.substr(prefix.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> leftovers(int folder, std::string_view prefix)
{
    std::vector<std::string> names;
    // closedir() also closes the descriptor its listing was opened on, so the listing gets a
    // duplicate and the caller's stays open. The two share one read position, hence the rewind
    // before reading.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return names;
    }
    DIR *listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        if (matches(prefix, entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    return names;
}

void removeLeftovers(int folder, std::string_view prefix)
{
    // The names are all collected before the first one is removed, so the folder does not change
    // while it is being read.
    for (const std::string &name : leftovers(folder, prefix)) {
        ::unlinkat(folder, name.c_str(), 0);
    }
}

std::optional<std::string> write(int folder, std::string_view prefix, std::string_view bytes)
{
    std::string name = make(prefix);
    // O_EXCL makes a name that is already taken fail here instead of overwriting that file.
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    bool written = ::fchmod(fd, 0600) == 0;
    while (written && !bytes.empty()) {
        // A write may take only part of the bytes; the rest goes round again, and an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        bytes.remove_prefix(written ? static_cast<std::size_t>(n) : 0);
    }
    written = written && ::fsync(fd) == 0;
    // close() stands first so that it runs after an earlier failure too; its own error also counts
    // as a failed write.
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlinkat(folder, name.c_str(), 0);
        return std::nullopt;
    }
    return name;
}

} // namespace TemporaryFile
