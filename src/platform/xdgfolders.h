#pragma once

#include <QString>

// The user's XDG base folders: the variable's value when it is an absolute path, else the
// freedesktop.org default under the home folder.
namespace XdgFolders {

QString data(); // $XDG_DATA_HOME, or ~/.local/share
QString cache(); // $XDG_CACHE_HOME, or ~/.cache

} // namespace XdgFolders
