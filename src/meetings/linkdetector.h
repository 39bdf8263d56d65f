#pragma once

#include <QString>

#include <utility>
#include <vector>

// Finds links written without a scheme: bare domain names ending in a known top-level
// domain, with an optional port and path ("meet.example.com/abc-def"), and e-mail
// addresses ("ana@example.org").
namespace LinkDetector {

// Each link as (position, length) in UTF-16 units, in text order, not overlapping.
std::vector<std::pair<qsizetype, qsizetype>> find(const QString &text);

} // namespace LinkDetector
