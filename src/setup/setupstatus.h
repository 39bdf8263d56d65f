#pragma once

#include <QString>

#include <map>
#include <string>

// The small file through which other local programs learn how far setup has got:
// $XDG_CACHE_HOME/app.tovask.Tovask/setup-status.json, seven booleans. Written by the
// setup window, never read back; one left at ~/Library/Caches/app.tovask.Tovask by an
// earlier version moves over first.
namespace SetupStatus {

using Members = std::map<std::string, bool>;

QString folder();
QString formerFolder();
QString path();
// One JSON object, keys sorted, no white space.
std::string content(const Members &members);
// Creates the folder (0700) when missing and replaces the file atomically, removing what
// writers that died mid-write left. Returns false on any failure, leaving an existing
// file as it was.
bool write(const Members &members);

} // namespace SetupStatus
