#pragma once

#include "vocabulary/vocabularystore.h"

#include <algorithm>
#include <vector>

// 256 words with 16 aliases each whose written form is exactly `bytes` long (for any
// size from about 52 KB up to far beyond the limit); every phrase is distinct and valid.
inline std::vector<Spelling> largeVocabulary(qsizetype bytes)
{
    std::vector<Spelling> words;
    for (int w = 0; w < 256; ++w) {
        Spelling word{QStringLiteral("Word %1").arg(w), {}};
        for (int a = 0; a < 16; ++a) {
            word.aliases.push_back(QStringLiteral("w%1 a%2").arg(w).arg(a));
        }
        words.push_back(std::move(word));
    }
    // Every ASCII letter added to a phrase adds exactly one byte to the written form.
    qsizetype missing = bytes - VocabularyStore::encode(words).size();
    for (auto &word : words) {
        for (QString &alias : word.aliases) {
            const qsizetype room = std::clamp<qsizetype>(missing, 0, 128 - alias.size());
            alias += QString(room, QLatin1Char('x'));
            missing -= room;
        }
    }
    return words;
}
