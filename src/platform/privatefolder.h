#pragma once

#include <QString>

#include <sys/stat.h>

// Folders only this user may change: made with mode 0700, opened without following a
// link at their last component, and accepted only when ours and closed to others.
namespace PrivateFolder {

// Creates `path` and its missing parents; each folder made here gets exactly 0700, an
// existing one is left as it is. Throws std::system_error with the system's text.
void create(const QString &path);
// A descriptor of the folder, checked to be ours and writable by no one else; -1 with
// errno set otherwise (ENOENT when it does not exist). The caller closes it.
int open(const QString &path);
// Owned by this user and writable by no one else.
bool safe(const struct stat &status);

} // namespace PrivateFolder
