#pragma once

#include <QString>

#include <utility>
#include <vector>

// Finds links written without a scheme: bare domain names in any script ending in a
// top-level domain of the public suffix list, with an optional port and path
// ("meet.example.com/abc-def", "münchen.de"), and e-mail addresses, local parts in any
// script too ("jürgen@example.de"). A link is found whole or not at all: it never starts
// or ends inside a word. Without a public suffix list nothing is found.
namespace LinkDetector {

// Each link as (position, length) in UTF-16 units, in text order, not overlapping.
std::vector<std::pair<qsizetype, qsizetype>> find(const QString &text);

} // namespace LinkDetector
