#pragma once

#include <QString>

#include <cstdint>
#include <string>

// Moves a file from where earlier versions kept it to where it lives now, once. Only a
// regular file of this user's, with one link, closed to others and no larger than the
// limit, in a folder of the same kind, is taken; nothing is followed through a symbolic
// link. The copy is written under the new folder's lock through a temporary file (0600)
// and linked into place, so it never replaces a file that is already there: then the old
// one stays where it is. The old file goes only once the new one is on disk.
namespace FormerFile {

struct Move
{
    QString from; // the former folder
    QString to; // the folder now, made with 0700 where missing
    std::string name; // the file's name in both
    std::string temporaryPrefix; // see TemporaryFile
    std::int64_t limit; // bytes
    QString top; // the highest of the former folder's parents taken away once emptied
};

// Whether the file was moved. Never throws: a file that cannot be moved stays, and the
// new place is used as if there had been none.
bool move(const Move &move);

} // namespace FormerFile
