/*
 * Checks the rules of the vocabulary format without touching the disk: the fixed error sentences,
 * what decode accepts, what encode writes and which rule validate reports first. The bulk of it is
 * tables whose rows name an input and the expected refusal. The refusal helper runs the call and
 * turns a thrown WordError into its case, so one comparison covers both acceptance and refusal.
 * Any other exception passes through the helper and fails the test.
 */
#include "refusal.h"
#include "vocabulary/vocabularystore.h"
#include "vocabulary/worderror.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Case = WordError::Case;
using Words = std::vector<Spelling>;

// The literals below spell non-ASCII text as UTF-8 bytes, so "caf\xC3\xA9" becomes four
// characters. Malformed bytes would turn into replacement characters, which is why bad input is
// not built with this.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The aliases keep the order they are given in, which matters because spellings are compared with
// the decoded ones as whole vectors.
Spelling word(const char *preferred, std::initializer_list<const char *> aliases = {})
{
    Spelling spelling{u(preferred), {}};
    for (const char *alias : aliases) {
        spelling.aliases.push_back(u(alias));
    }
    return spelling;
}

// The sentences are written out here a second time, so a changed wording fails the test. Both
// directions are checked: from case to message, and from message back to the same case.
TEST(WordErrorTest, MessagesAreTheFixedSentencesAndOnlyThoseBuildAnError)
{
    const std::vector<std::pair<Case, std::string>> table = {
        {Case::storage, "Can\u2019t access the local vocabulary safely. Check the file and folder permissions."},
        {Case::invalid, "Check dictation-words.json. It must contain a list of words and their aliases."},
        {Case::changed, "The file changed elsewhere. Cancel this edit and reload before saving."},
        {Case::large, "This vocabulary exceeds 64 KB. Shorten it before saving."},
        {Case::count, "Use up to 256 words and 16 alternate spellings per word."},
        {Case::phrase, "Use 1\u2013128 printable characters per phrase, with no extra space at either end."},
        {Case::repeated, "Each spelling can appear only once. Capitalization is matched automatically."},
        {Case::test, "Vocabulary self-test failed."},
    };
    for (const auto &[which, message] : table) {
        SCOPED_TRACE(message);
        EXPECT_EQ(WordError(which).what(), message);
        const auto built = WordError::fromMessage(message);
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(built->which(), which);
    }
    // Near misses have to be refused: the second lacks its final full stop, and the third has an
    // ASCII apostrophe where the real sentence has U+2019.
    for (const char *other : {"", "Vocabulary self-test failed", "Can't access the local vocabulary safely. Check the "
                                                                  "file and folder permissions."}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(WordError::fromMessage(other).has_value());
    }
}

TEST(ReadingRuleTest, AcceptsWellFormedFilesAndRefusesEverythingElseAsInvalid)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        // Empty means that decode must succeed, and then words holds the expected result. When a
        // case is set, words is not looked at.
        std::optional<Case> refused;
        Words words;
    };
    // The rows with a NUL pass an explicit length, as QByteArray would otherwise stop at the NUL
    // and see a valid "[]". The deeply nested row has 200,000 bytes and is still expected as
    // invalid, not large: decode answers for the form of the bytes, not for the size limit. Rows
    // refused as repeated or phrase show that decode also applies the word rules once the JSON
    // itself is sound.
    const std::vector<Row> table = {
        {"empty list", "[]", std::nullopt, {}},
        {"one word", R"([{"preferred":"Tovask","aliases":["toe vask"]}])", std::nullopt, {word("Tovask", {"toe vask"})}},
        {"whitespace and reordered members", R"([ { "aliases" : [ ] , "preferred" : "x" } ])", std::nullopt,
         {word("x")}},
        {"colon inside a string", R"([{"preferred":"10:30","aliases":["a:b:c"]}])", std::nullopt,
         {word("10:30", {"a:b:c"})}},
        {"escaped quote keeps the string open", R"([{"preferred":"say \":\" now","aliases":[]}])", std::nullopt,
         {word("say \":\" now")}},
        {"escaped backslash before the closing quote", R"([{"preferred":"a\\","aliases":["b:"]}])", std::nullopt,
         {word("a\\", {"b:"})}},
        {"non-ASCII text and escapes", "[{\"preferred\":\"caf\xC3\xA9\",\"aliases\":[\"\\u00e9t\\u00e9\"]}]",
         std::nullopt, {word("caf\xC3\xA9", {"\xC3\xA9t\xC3\xA9"})}},
        {"repeated member", R"([{"preferred":"one","preferred":"two","aliases":[]}])", Case::invalid, {}},
        {"extra member", R"([{"preferred":"one","aliases":[],"note":"x"}])", Case::invalid, {}},
        {"missing aliases", R"([{"preferred":"one"}])", Case::invalid, {}},
        {"aliases not strings", R"([{"preferred":"one","aliases":[1]}])", Case::invalid, {}},
        {"preferred not a string", R"([{"preferred":null,"aliases":[]}])", Case::invalid, {}},
        {"top-level object", R"({"preferred":"one","aliases":[]})", Case::invalid, {}},
        {"element not an object", R"(["one"])", Case::invalid, {}},
        {"not UTF-8", "[{\"preferred\":\"caf\xE9\",\"aliases\":[]}]", Case::invalid, {}},
        {"overlong UTF-8", "[{\"preferred\":\"\xC0\xAF\",\"aliases\":[]}]", Case::invalid, {}},
        {"UTF-8 surrogate", "[{\"preferred\":\"\xED\xA0\x80\",\"aliases\":[]}]", Case::invalid, {}},
        {"truncated", R"([{"preferred":"one","aliases":[])", Case::invalid, {}},
        {"trailing garbage", R"([] [])", Case::invalid, {}},
        {"empty file", "", Case::invalid, {}},
        {"validation passes through", R"([{"preferred":"one","aliases":["ONE"]}])", Case::repeated, {}},
        {"phrase rule passes through", R"([{"preferred":" one","aliases":[]}])", Case::phrase, {}},
        // Every byte counts: a NUL byte does not end the file.
        {"NUL, then more", QByteArray("[]\0xyz", 6), Case::invalid, {}},
        {"NUL only after the list", QByteArray("[]\0", 3), Case::invalid, {}},
        // U+FEFF is a format character wherever it stands, first included.
        {"leading U+FEFF in a phrase", "[{\"preferred\":\"\xEF\xBB\xBFword\",\"aliases\":[]}]", Case::phrase, {}},
        {"leading U+FEFF in an alias", "[{\"preferred\":\"word\",\"aliases\":[\"\\ufeffother\"]}]", Case::phrase,
         {}},
        {"nested far too deeply", QByteArray(100'000, '[') + QByteArray(100'000, ']'), Case::invalid, {}},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        Words decoded;
        // The result is carried out through the captured variable, because refusal hands back
        // nothing but the case.
        EXPECT_EQ(refusal([&] { decoded = VocabularyStore::decode(row.bytes); }), row.refused);
        if (!row.refused) {
            EXPECT_EQ(decoded, row.words);
        }
    }
}

TEST(WrittenFormTest, IsCompactWithPreferredFirstAndReadsBack)
{
    EXPECT_EQ(VocabularyStore::encode({}), QByteArray("[]"));
    const Words words = {word("Tovask", {"toe vask", "toe \"vask\""}), word("\xC3\xA9t\xC3\xA9")};
    const QByteArray bytes = VocabularyStore::encode(words);
    EXPECT_EQ(bytes, QByteArray(R"([{"preferred":"Tovask","aliases":["toe vask","toe \"vask\""]},)"
                                "{\"preferred\":\"\xC3\xA9t\xC3\xA9\",\"aliases\":[]}]"));
    EXPECT_EQ(VocabularyStore::decode(bytes), words);
}

// Several rows break two rules at once, and the expected case tells which check has to run first.
// Reordering the checks in validate would change the message a user gets, even if the same lists
// were still refused.
TEST(ValidationTest, ReportsTheFirstBrokenRuleInOrder)
{
    const QString letters128(128, QLatin1Char('a'));
    const QString letters129(129, QLatin1Char('a'));
    // 128 scalars outside the BMP are 256 UTF-16 units and still valid.
    QString astral;
    for (int i = 0; i < 128; ++i) {
        // Each call appends one surrogate pair, two UTF-16 units, so a limit measured with
        // QString::size() would wrongly refuse this phrase.
        astral += QString::fromUcs4(U"\U0001F600", 1);
    }
    // Breaks three rules together: 257 words, an empty first phrase and the same spelling many
    // times over. The count has to be reported.
    Words tooMany(257, word("x"));
    tooMany[0] = word("");
    Words many;
    for (int i = 0; i < 256; ++i) {
        many.push_back(Spelling{QStringLiteral("w%1").arg(i), {}});
    }
    // Its empty preferred spelling breaks the phrase rule as well, so this shows that the aliases
    // are counted before phrases are read.
    Spelling seventeen = word("");
    for (int i = 0; i < 17; ++i) {
        seventeen.aliases.push_back(QStringLiteral("a%1").arg(i));
    }
    Spelling sixteen = word("ok");
    for (int i = 0; i < 16; ++i) {
        sixteen.aliases.push_back(QStringLiteral("a%1").arg(i));
    }
    // Built from a QChar because a lone surrogate has no valid UTF-8 form and could not come
    // through u().
    const QString loneSurrogate(1, QChar(char16_t(0xD800)));

    struct Row
    {
        const char *name;
        Words words;
        std::optional<Case> refused;
    };
    const std::vector<Row> table = {
        {"empty vocabulary", {}, std::nullopt},
        {"256 words", many, std::nullopt},
        {"257 words win over a bad phrase", tooMany, Case::count},
        {"16 aliases", {sixteen}, std::nullopt},
        {"17 aliases win over an empty preferred spelling", {seventeen}, Case::count},
        {"128 letters", {Spelling{letters128, {}}}, std::nullopt},
        {"129 letters", {Spelling{letters129, {}}}, Case::phrase},
        {"128 astral scalars", {Spelling{astral, {}}}, std::nullopt},
        {"empty preferred", {word("")}, Case::phrase},
        {"empty alias", {word("x", {""})}, Case::phrase},
        {"leading space", {word(" leading")}, Case::phrase},
        {"trailing space", {word("trailing ")}, Case::phrase},
        {"lone space", {word(" ")}, Case::phrase},
        {"two inner spaces", {word("two  spaces")}, std::nullopt},
        {"line feed", {word("bad\nword")}, Case::phrase},
        {"tab", {word("bad\tword")}, Case::phrase},
        {"no-break space", {word("bad\xC2\xA0word")}, Case::phrase},
        {"zero-width joiner", {word("bad\xE2\x80\x8Dword")}, Case::phrase},
        {"line separator", {word("bad\xE2\x80\xA8word")}, Case::phrase},
        {"private use", {word("bad\xEE\x80\x80")}, Case::phrase},
        {"supplementary private use", {word("bad\xF3\xB0\x80\x80")}, Case::phrase},
        {"unassigned BMP", {word("bad\xCD\xB8" /* U+0378 */)}, Case::phrase},
        {"lone surrogate", {Spelling{u("bad") + loneSurrogate, {}}}, Case::phrase},
        {"a preferred spelling is keyed before its aliases are read", {word("Tovask"), word("TOVASK", {" x"})}, Case::repeated},
        {"second word repeats the first", {word("Tovask", {"toe vask"}), word("TOVASK")}, Case::repeated},
        {"alias repeats its own preferred spelling", {word("Tovask", {"tovask"})}, Case::repeated},
        {"same alias under two words", {word("one", {"same"}), word("two", {"Same"})}, Case::repeated},
        {"precomposed and combining e acute", {word("caf\xC3\xA9"), word("cafe\xCC\x81")}, Case::repeated},
        {"full case folding", {word("stra\xC3\x9F" "e"), word("STRASSE")}, Case::repeated},
        {"accents differ", {word("resume"), word("r\xC3\xA9sum\xC3\xA9")}, std::nullopt},
        {"widths differ", {word("A"), word("\xEF\xBC\xA1" /* fullwidth A */)}, std::nullopt},
        {"dotted capital I is not tailored", {word("i"), word("\xC4\xB0")}, std::nullopt},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusal([&] { VocabularyStore::validate(row.words); }), row.refused);
    }
}

} // namespace
