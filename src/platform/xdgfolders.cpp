/*
 * Works out each folder afresh from the environment at every call.
 */
#include "xdgfolders.h"

#include <QDir>

namespace XdgFolders {

namespace {

QString folder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not an absolute path, so it takes the
    // fallback like a relative one.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + u'/' + fallback;
}

} // namespace

QString data()
{
    return folder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString cache()
{
    return folder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

} // namespace XdgFolders
