#pragma once

#include "spelling.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Reads and writes the vocabulary file so that a vocabulary changed by someone else is
// never lost or silently overwritten. Every read yields a Snapshot (exact bytes plus
// inode) that the editor keeps as its baseline; a save puts the new file in place only
// while the file on disk still equals that baseline. Holds no descriptors or data
// between calls; all operations are synchronous and throw WordError, or the platform's
// std::system_error where the OS's own text is what the user should see.
class VocabularyStore final
{
public:
    struct Snapshot
    {
        QByteArray bytes;
        std::uint64_t inode = 0;

        bool operator==(const Snapshot &) const = default;
    };

    struct Contents
    {
        std::optional<Snapshot> snapshot;
        std::vector<Spelling> words;
    };

    static constexpr std::int64_t defaultLimit = 65536;

    // With `former`, a vocabulary file found there (where earlier versions kept it) is
    // moved into `directory` once, unless one is there already.
    VocabularyStore(QString directory, QString name, std::int64_t limit = defaultLimit, QString former = {});
    // $XDG_DATA_HOME/Tovask/dictation-words.json, where the service reads it; a file at
    // ~/Library/Application Support/Tovask moves there.
    static VocabularyStore production();

    const QString &directory() const { return m_directory; }
    const QString &name() const { return m_name; }
    std::int64_t limit() const { return m_limit; }

    // A descriptor of the folder, checked to be ours and writable only by us; -1 when it
    // does not exist and `create` is false. The caller closes it.
    int folder(bool create) const;
    // The file as it is now, or none when there is no file.
    std::optional<Snapshot> read(int folder) const;
    // Never creates anything: no folder or no file gives (none, empty list).
    Contents load() const;
    // As load(), except that a file still equal to `known` (none: still no file) gives none
    // without decoding its words again.
    std::optional<Contents> loadChanged(const std::optional<Snapshot> &known) const;
    // Writes `words` if the file still equals `baseline` (none: no file may exist yet)
    // and returns the snapshot of what was written.
    Snapshot save(const std::vector<Spelling> &words, const std::optional<Snapshot> &baseline) const;

    // Throws count, phrase or repeated for the first rule the vocabulary breaks.
    static void validate(const std::vector<Spelling> &words);
    // The compact written form.
    static QByteArray encode(const std::vector<Spelling> &words);
    // The reading rule: structure, repeated or extra members, then validation.
    static std::vector<Spelling> decode(const QByteArray &bytes);

private:
    void moveFormer() const;
    // The file as it is now, read without a lock; none when there is no folder or file.
    std::optional<Snapshot> current() const;
    // The snapshot with its words; none gives (none, empty list).
    static Contents decoded(std::optional<Snapshot> snapshot);

    QString m_directory;
    QString m_name;
    std::int64_t m_limit;
    QString m_former;
};
