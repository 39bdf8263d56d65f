/*
 * Keeps the vocabulary in one JSON file and checks it on the way in and out. Reading goes from
 * current(), which yields the raw bytes and the inode number as a Snapshot, to decode(), which
 * converts them. Writing goes through save(): the words are validated and encoded, then, under a
 * lock on the folder, written to a temporary file that takes over the name if the file still
 * equals the caller's baseline. The snapshot it returns serves as the next baseline. Both
 * directions share validate(), so a file edited elsewhere has to meet the same rules.
 */
#include "vocabularystore.h"

#include "bridge/descriptor.h"
#include "bridge/json.h"
#include "platform/formerfile.h"
#include "platform/privatefolder.h"
#include "platform/temporaryfile.h"
#include "platform/xdgfolders.h"
#include "worderror.h"

#include <QDir>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t maximumWords = 256;
constexpr qsizetype maximumAliases = 16;
constexpr int maximumScalars = 128;
constexpr char32_t space = 0x20;

[[noreturn]] void fail(WordError::Case which)
{
    throw WordError(which);
}

[[noreturn]] void failPlatform(int error)
{
    throw std::system_error(error, std::generic_category());
}

constexpr std::string_view temporaryPrefix = ".words-";

// Opens the vocabulary file and reads its status; -1 when there is none. A file that
// another writer's rename replaced between the open and the fstat has no links left:
// the path then names the new file, so it is opened again, a few times at most, since
// a reader the scheduler holds back can lose more than one such race in a row.
int openCurrent(int folder, const std::string &name, struct stat &status)
{
    constexpr int reopenings = 4;
    for (int attempt = 0;; ++attempt) {
        // O_NOFOLLOW makes a symbolic link at this name fail instead of being followed, and
        // O_NONBLOCK keeps the open from waiting on a named pipe, which read() then refuses as no
        // regular file.
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                return -1;
            }
            fail(WordError::Case::storage);
        }
        if (::fstat(fd, &status) != 0) {
            ::close(fd);
            fail(WordError::Case::storage);
        }
        // With 4 reopenings the loop opens at most five times. The fifth descriptor is returned
        // even without links, and read() then refuses it, as it asks for exactly one.
        if (status.st_nlink != 0 || attempt == reopenings) {
            return fd;
        }
        ::close(fd);
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        char32_t scalar = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, scalar = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, scalar = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, scalar = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (end - p < length) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            scalar = (scalar << 6) | (p[i] & 0x3F);
        }
        // The minimum catches E0 80 80, three bytes that decode to 0; the surrogate range catches
        // ED A0 80, which decodes to 0xD800.
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
            return false;
        }
        p += length;
    }
    return true;
}

// Colons outside string literals; a repeated or extra member adds colons that the
// decoded entries do not account for.
std::size_t colonsOutsideStrings(const QByteArray &bytes)
{
    // Looking at single bytes is enough: in UTF-8 no byte of a longer character equals a quote, a
    // colon or a backslash. {"a:b":1} counts as one.
    std::size_t colons = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : bytes) {
        if (!inString) {
            if (byte == '"') {
                inString = true;
            } else if (byte == ':') {
                ++colons;
            }
        } else if (escaped) {
            escaped = false;
        } else if (byte == '\\') {
            escaped = true;
        } else if (byte == '"') {
            inString = false;
        }
    }
    return colons;
}

// The scalars of a phrase; an unpaired surrogate stays a scalar of its own, so the
// category check refuses it.
std::u32string scalars(const QString &phrase)
{
    std::u32string result;
    result.reserve(static_cast<std::size_t>(phrase.size()));
    const qsizetype size = phrase.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = phrase.at(i).unicode();
        // A pair becomes one scalar, so U+1F600, stored as D83D DE00, counts once towards the
        // limit of 128.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(phrase.at(i + 1).unicode())) {
            result.push_back(QChar::surrogateToUcs4(unit, phrase.at(i + 1).unicode()));
            ++i;
        } else {
            result.push_back(unit);
        }
    }
    return result;
}

// Of the space separators U+0020 alone passes; a no-break space is refused, and so are a tab
// (control) and a zero-width joiner (format).
bool printable(char32_t scalar)
{
    if (scalar == space) {
        return true;
    }
    switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
        return false;
    default:
        return true;
    }
}

// Spaces inside a phrase may be doubled, but not stand at either end. The empty check comes first
// because front() and back() need a character.
void checkPhrase(const QString &phrase)
{
    const std::u32string text = scalars(phrase);
    if (text.empty() || text.size() > maximumScalars) {
        fail(WordError::Case::phrase);
    }
    if (text.front() == space || text.back() == space) {
        fail(WordError::Case::phrase);
    }
    for (const char32_t scalar : text) {
        if (!printable(scalar)) {
            fail(WordError::Case::phrase);
        }
    }
}

// NFC, then full case folding without language tailoring; diacritics and widths stay.
std::u16string spellingKey(const QString &phrase)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(u_errorName(status));
    }
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(phrase.utf16()),
                                    static_cast<int32_t>(phrase.size()));
    // An E followed by a combining acute and the single character É become the same text here, so
    // the two ways of typing it count as one.
    icu::UnicodeString key = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(u_errorName(status));
    }
    // Full folding may lengthen the text: “Straße” and “STRASSE” both become “strasse”, while
    // “Cafe” and “Café” stay apart.
    key.foldCase(U_FOLD_CASE_DEFAULT);
    return std::u16string(reinterpret_cast<const char16_t *>(key.getBuffer()), static_cast<std::size_t>(key.length()));
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        // One call may take fewer bytes than offered, so the loop goes on from where it stopped;
        // an interrupted call is repeated with the same bytes.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failPlatform(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

VocabularyStore::VocabularyStore(QString directory, QString name, std::int64_t limit, QString former)
    : m_directory(std::move(directory)), m_name(std::move(name)), m_limit(limit), m_former(std::move(former))
{
}

VocabularyStore VocabularyStore::production()
{
    return VocabularyStore(XdgFolders::data() + QStringLiteral("/Tovask"), QStringLiteral("dictation-words.json"),
                           defaultLimit, QDir::homePath() + QStringLiteral("/Library/Application Support/Tovask"));
}

// An empty former folder turns this step off. current() and save() both run it ahead of opening
// the folder.
void VocabularyStore::moveFormer() const
{
    if (!m_former.isEmpty()) {
        FormerFile::move({m_former, m_directory, m_name.toStdString(), std::string(temporaryPrefix), m_limit,
                          QDir::homePath() + QStringLiteral("/Library")});
    }
}

// Returns an open descriptor that the caller has to close. -1 comes back just when create is false
// and the folder does not exist; other failures throw.
int VocabularyStore::folder(bool create) const
{
    if (create) {
        PrivateFolder::create(m_directory);
    }
    const int fd = PrivateFolder::open(m_directory);
    if (fd < 0) {
        if (!create && errno == ENOENT) {
            return -1;
        }
        fail(WordError::Case::storage);
    }
    return fd;
}

std::optional<VocabularyStore::Snapshot> VocabularyStore::read(int folder) const
{
    struct stat status {};
    Descriptor fd(openCurrent(folder, m_name.toStdString(), status));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    if ((status.st_mode & S_IFMT) != S_IFREG || status.st_nlink != 1 || !PrivateFolder::safe(status)) {
        fail(WordError::Case::storage);
    }
    if (status.st_size > m_limit) {
        fail(WordError::Case::large);
    }
    // Never more than limit + 1 bytes, however the file grows meanwhile.
    QByteArray buffer;
    // With a limit of 10, a file of 10 bytes is read in full, then one more byte is asked for and
    // 0 comes back. Had the file grown, that byte would arrive, and the size check below would see
    // 11 against 10.
    while (buffer.size() <= m_limit) {
        const qsizetype want = static_cast<qsizetype>(m_limit + 1 - buffer.size());
        const qsizetype had = buffer.size();
        buffer.resize(had + want);
        const ssize_t got = ::read(fd.get(), buffer.data() + had, static_cast<std::size_t>(want));
        if (got < 0) {
            const int error = errno;
            buffer.resize(had);
            if (error == EINTR) {
                continue;
            }
            failPlatform(error);
        }
        buffer.resize(had + got);
        if (got == 0) {
            break;
        }
    }
    if (buffer.size() != status.st_size) {
        fail(WordError::Case::changed);
    }
    return Snapshot{buffer, static_cast<std::uint64_t>(status.st_ino)};
}

// No file counts as an empty vocabulary, not as an error.
VocabularyStore::Contents VocabularyStore::decoded(std::optional<Snapshot> snapshot)
{
    if (!snapshot) {
        return {};
    }
    std::vector<Spelling> words = decode(snapshot->bytes);
    return {std::move(snapshot), std::move(words)};
}

std::optional<VocabularyStore::Snapshot> VocabularyStore::current() const
{
    moveFormer();
    const int opened = folder(false);
    if (opened < 0) {
        return std::nullopt;
    }
    Descriptor fd(opened);
    // Reads take no lock; only leftovers of a dead writer make this one take it, briefly.
    if (!TemporaryFile::leftovers(fd.get(), temporaryPrefix).empty() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        // Holding the lock shows that no save is running, so no temporary file here is still in
        // use. While one is running, the lock attempt fails at once and the files stay.
        TemporaryFile::removeLeftovers(fd.get(), temporaryPrefix);
        ::flock(fd.get(), LOCK_UN);
    }
    return read(fd.get());
}

VocabularyStore::Contents VocabularyStore::load() const
{
    return decoded(current());
}

std::optional<VocabularyStore::Contents> VocabularyStore::loadChanged(const std::optional<Snapshot> &known) const
{
    std::optional<Snapshot> snapshot = current();
    // Also true when there was no file and there still is none. A file that has gone is a change
    // and comes back as contents without a snapshot.
    if (snapshot == known) {
        return std::nullopt;
    }
    return decoded(std::move(snapshot));
}

VocabularyStore::Snapshot VocabularyStore::save(const std::vector<Spelling> &words,
                                                const std::optional<Snapshot> &baseline) const
{
    // Checked before the disk is touched, so refused words leave no folder, lock or temporary file
    // behind.
    validate(words);
    const QByteArray encoded = encode(words);
    if (encoded.size() > m_limit) {
        fail(WordError::Case::large);
    }
    moveFormer();
    Descriptor directory(folder(true));
    // Without waiting: a save that meets another one under way is refused as changed.
    if (::flock(directory.get(), LOCK_EX | LOCK_NB) != 0) {
        fail(WordError::Case::changed);
    }
    TemporaryFile::removeLeftovers(directory.get(), temporaryPrefix);
    const std::string temporary = TemporaryFile::make(temporaryPrefix);
    const std::string name = m_name.toStdString();

    // Runs on every way out once the temporary file exists: close it, drop its name
    // (already gone after a rename; the second link after a link), then the folder
    // descriptor closes and releases the lock.
    struct Temporary
    {
        int folder;
        const std::string &name;
        Descriptor fd;
        ~Temporary()
        {
            if (fd.get() >= 0) {
                ::close(fd.release());
            }
            ::unlinkat(folder, name.c_str(), 0);
        }
    };
    // O_EXCL refuses a name already taken, and 0600 keeps the file to its owner. It sits in the
    // same folder because rename and link work within one file system.
    const int created = ::openat(directory.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0) {
        fail(WordError::Case::storage);
    }
    // Declared after the directory descriptor and the name, so it is destroyed before them and can
    // still use both.
    Temporary file{directory.get(), temporary, Descriptor(created)};

    writeAll(file.fd.get(), encoded);
    struct stat status {};
    // The contents are flushed before the name points to them; a crash in between leaves the
    // earlier file in place.
    if (::fsync(file.fd.get()) != 0 || ::fstat(file.fd.get(), &status) != 0) {
        fail(WordError::Case::storage);
    }
    // Linking and renaming keep the inode, so this number is the one a later read() will find.
    const auto inode = static_cast<std::uint64_t>(status.st_ino);

    // Read under the lock and right before the swap. No file and no baseline creates it, a file
    // equal to the baseline is replaced, and the rest is refused, including a file that was
    // deleted since.
    const std::optional<Snapshot> current = read(directory.get());
    if (!current && !baseline) {
        // A link never replaces a file that another writer created meanwhile.
        if (::linkat(directory.get(), temporary.c_str(), directory.get(), name.c_str(), 0) != 0) {
            fail(WordError::Case::changed);
        }
    } else if (current && baseline && *current == *baseline) {
        if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
            fail(WordError::Case::storage);
        }
    } else {
        fail(WordError::Case::changed);
    }
    return Snapshot{encoded, inode};
}

void VocabularyStore::validate(const std::vector<Spelling> &words)
{
    if (words.size() > maximumWords) {
        fail(WordError::Case::count);
    }
    // One set for the whole vocabulary: an alias that repeats another word's preferred spelling,
    // or its own in other capitals, is refused.
    std::unordered_set<std::u16string> keys;
    for (const Spelling &word : words) {
        if (word.aliases.size() > maximumAliases) {
            fail(WordError::Case::count);
        }
        const auto check = [&keys](const QString &phrase) {
            checkPhrase(phrase);
            if (!keys.insert(spellingKey(phrase)).second) {
                fail(WordError::Case::repeated);
            }
        };
        check(word.preferred);
        for (const QString &alias : word.aliases) {
            check(alias);
        }
    }
}

QByteArray VocabularyStore::encode(const std::vector<Spelling> &words)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Spelling &word : words) {
        list.push_back(word.toJson());
    }
    const std::string text = list.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<Spelling> VocabularyStore::decode(const QByteArray &bytes)
{
    const std::size_t colons = colonsOutsideStrings(bytes);
    if (!validUtf8(bytes)) {
        fail(WordError::Case::invalid);
    }
    const nlohmann::json document =
        Json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (document.is_discarded() || !document.is_array()) {
        fail(WordError::Case::invalid);
    }
    std::vector<Spelling> words;
    words.reserve(document.size());
    for (const auto &element : document) {
        std::optional<Spelling> word = Spelling::fromJson(element);
        if (!word) {
            fail(WordError::Case::invalid);
        }
        words.push_back(std::move(*word));
    }
    // An entry accounts for two colons, so three words need 6. A second "preferred" in one of them
    // makes 7, which the parsed object would hide by keeping one value per name.
    if (colons != 2 * words.size()) {
        fail(WordError::Case::invalid);
    }
    validate(words);
    return words;
}
