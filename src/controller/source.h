#pragma once

#include <QString>

#include <array>
#include <optional>

// Where a live session takes its audio from, in the order the panel shows them.
enum class Source { microphone, system, both };

inline constexpr std::array<Source, 3> allSources{Source::microphone, Source::system, Source::both};

QString raw(Source source);
QString name(Source source);
QString symbol(Source source);
QString note(Source source);
// Exactly the three raw values, case-sensitive.
std::optional<Source> sourceFrom(const QString &raw);
