#pragma once

#include <QString>

// The user's XDG base folders: the variable's value when it is an absolute path, else the
// default under the home folder, as the base directory specification says.
namespace XdgFolders {

QString data(); // $XDG_DATA_HOME, or ~/.local/share
QString cache(); // $XDG_CACHE_HOME, or ~/.cache

} // namespace XdgFolders
