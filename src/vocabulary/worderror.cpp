/*
 * Turns each error case into its fixed sentence and a sentence back into its case. Both directions
 * rest on the switch in message(), since fromMessage() compares the text with that of each entry
 * in the table. The sentences are source text, only marked for translation in the "Messages"
 * context.
 */
#include "worderror.h"

#include <QtGlobal>

#include <array>

namespace {

// A case left out here would still have a sentence, but fromMessage() could not find it.
constexpr std::array<WordError::Case, 8> cases = {
    WordError::Case::storage, WordError::Case::invalid, WordError::Case::changed, WordError::Case::large,
    WordError::Case::count,   WordError::Case::phrase,  WordError::Case::repeated, WordError::Case::test,
};

} // namespace

const char *WordError::message() const noexcept
{
    // Without a default label, compilers can warn when a new case has no sentence.
    switch (m_case) {
    case Case::storage:
        return QT_TRANSLATE_NOOP(
            "Messages",
            "Can\u2019t access the local vocabulary safely. Check the file and folder permissions.");
    case Case::invalid:
        return QT_TRANSLATE_NOOP(
            "Messages", "Check dictation-words.json. It must contain a list of words and their aliases.");
    case Case::changed:
        return QT_TRANSLATE_NOOP("Messages",
                                 "The file changed elsewhere. Cancel this edit and reload before saving.");
    case Case::large:
        return QT_TRANSLATE_NOOP("Messages", "This vocabulary exceeds 64 KB. Shorten it before saving.");
    case Case::count:
        return QT_TRANSLATE_NOOP("Messages", "Use up to 256 words and 16 alternate spellings per word.");
    case Case::phrase:
        return QT_TRANSLATE_NOOP(
            "Messages", "Use 1\u2013128 printable characters per phrase, with no extra space at either end.");
    case Case::repeated:
        return QT_TRANSLATE_NOOP(
            "Messages", "Each spelling can appear only once. Capitalization is matched automatically.");
    case Case::test:
        return QT_TRANSLATE_NOOP("Messages", "Vocabulary self-test failed.");
    }
    return "";
}

std::optional<WordError> WordError::fromMessage(std::string_view message)
{
    for (Case which : cases) {
        WordError error(which);
        // Compares the whole text, so a translated or shortened sentence gives none.
        if (message == error.message()) {
            return error;
        }
    }
    return std::nullopt;
}
