#pragma once

#include "spelling.h"

#include <QUuid>

#include <optional>

// One opening of the word sheet: which word (none for a new one) and what it held.
struct WordDraft
{
    QUuid id = QUuid::createUuid();
    std::optional<qsizetype> index;
    Spelling word;
};
