// The vocabulary file's reading rule. Whatever it accepts must come back unchanged
// through the written form.
#include "vocabulary/vocabularystore.h"
#include "vocabulary/worderror.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::vector<Spelling> words;
    try {
        words = VocabularyStore::decode(bytes);
    } catch (const WordError &) {
        return 0;
    }
    if (VocabularyStore::decode(VocabularyStore::encode(words)) != words) {
        __builtin_trap();
    }
    return 0;
}
