#include "setupstatus.h"

#include "bridge/descriptor.h"
#include "platform/formerfile.h"
#include "platform/privatefolder.h"
#include "platform/temporaryfile.h"
#include "platform/xdgfolders.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetupStatus {

namespace {

const std::string fileName = "setup-status.json";
constexpr std::string_view temporaryPrefix = ".setup-status-";
// Seven booleans need far less; a larger file found at the former place is not ours.
constexpr std::int64_t largest = 4096;

// A new file beside the old one, renamed over it: the rename replaces whatever is at the
// name, a symbolic link included, and never writes into what a link points to. Under the
// folder's lock, so that the temporary files of writers that died mid-write can go.
bool replace(int folder, const std::string &bytes)
{
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        return false; // another writer is at it; the next refresh writes again
    }
    TemporaryFile::removeLeftovers(folder, temporaryPrefix);
    const std::optional<std::string> temporary = TemporaryFile::write(folder, temporaryPrefix, bytes);
    if (!temporary) {
        return false;
    }
    if (::renameat(folder, temporary->c_str(), folder, fileName.c_str()) != 0) {
        ::unlinkat(folder, temporary->c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

QString folder()
{
    return XdgFolders::cache() + QStringLiteral("/app.tovask.Tovask");
}

QString formerFolder()
{
    return QDir::homePath() + QStringLiteral("/Library/Caches/app.tovask.Tovask");
}

QString path()
{
    return folder() + u'/' + QString::fromStdString(fileName);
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
        FormerFile::move({formerFolder(), folder(), fileName, std::string(temporaryPrefix), largest,
                          QDir::homePath() + QStringLiteral("/Library")});
        PrivateFolder::create(folder());
        const Descriptor fd(PrivateFolder::open(folder()));
        return fd.get() >= 0 && replace(fd.get(), bytes);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace SetupStatus
