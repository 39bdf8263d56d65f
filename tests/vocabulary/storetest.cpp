/*
 * Runs the vocabulary store against real files in a temporary home: loading, saving over a known
 * baseline, refusing unsafe files, clearing leftovers, locking and moving a former file. A save
 * takes the snapshot its caller last saw and returns the new one, so the tests pass snapshots from
 * call to call to describe what the caller believes is on disk. Where a second process is needed,
 * a helper program holds the lock or joins a race; it reports by lines on its output and goes on
 * when its input is closed.
 */
#include "bridge/childprocess.h"
#include "largevocabulary.h"
#include "refusal.h"
#include "vocabulary/vocabularystore.h"
#include "vocabulary/worderror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Case = WordError::Case;
using Words = std::vector<Spelling>;
using Snapshot = VocabularyStore::Snapshot;

// The two lists differ, so reading the file back tells which of two saves reached it.
const Words seed = {Spelling{QStringLiteral("Tovask"), {QStringLiteral("toe vask")}}};
const Words other = {Spelling{QStringLiteral("Other"), {}}};

// A file that cannot be opened reads as an empty string, so tests that care whether it exists
// check that separately.
std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites in place, so an existing file keeps its inode and its mode. A new file
// gets a mode that depends on the umask, which is why callers set permissions where the store will
// look at them.
void spit(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Uses lstat so that a link would be reported as itself and not as its target. The mask drops the
// file type and keeps the permission bits, giving 0600 for a private file.
unsigned mode(const fs::path &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A store inside a fresh temporary home laid out like the real one.
class StoreTest : public ::testing::Test
{
public:
    // Has to stay the first member: the paths below are initialised from it in the order of
    // declaration. Its destructor removes the whole home.
    QTemporaryDir m_home;
    fs::path m_root = fs::path(m_home.path().toStdString());
    fs::path m_folder = m_root / "Library" / "Application Support" / "Tovask";
    fs::path m_file = m_folder / "dictation-words.json";
    VocabularyStore m_store{QString::fromStdString(m_folder.string()), QStringLiteral("dictation-words.json")};

    // Names of files in the folder that begin as the store's temporary files do, whether or not
    // the store made them. A missing folder gives an empty list, so this can also follow a refused
    // first save.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        if (fs::exists(m_folder)) {
            for (const auto &entry : fs::directory_iterator(m_folder)) {
                if (entry.path().filename().string().starts_with(".words-")) {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        return names;
    }
};

// Two kinds of nothing: no folder at all, then a folder without the file. Both must read as an
// empty vocabulary without a snapshot, and loading must not create what is missing.
TEST_F(StoreTest, NothingThereLoadsEmptyAndCreatesNothing)
{
    auto contents = m_store.load();
    EXPECT_FALSE(contents.snapshot);
    EXPECT_TRUE(contents.words.empty());
    EXPECT_FALSE(fs::exists(m_root / "Library"));

    fs::create_directories(m_folder);
    // Set outright, since a permissive umask could leave the folder writable by the group, and the
    // store refuses such a folder.
    fs::permissions(m_folder, fs::perms::owner_all);
    contents = m_store.load();
    EXPECT_FALSE(contents.snapshot);
    EXPECT_TRUE(contents.words.empty());
    EXPECT_FALSE(fs::exists(m_file));
}

// A file that still equals the snapshot known is not decoded again; any other file is,
// and one that is no longer there reads as the empty vocabulary.
TEST_F(StoreTest, LoadChangedDecodesOnlyAFileThatNoLongerEqualsTheKnownSnapshot)
{
    // Knowing of no file and finding none is no change, so nothing comes back.
    EXPECT_FALSE(m_store.loadChanged(std::nullopt));

    const Snapshot first = m_store.save(seed, std::nullopt);
    auto changed = m_store.loadChanged(std::nullopt);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->snapshot, first);
    EXPECT_EQ(changed->words, seed);
    EXPECT_FALSE(m_store.loadChanged(first));

    // The same bytes in a new file are a change too: the inode is part of the snapshot.
    const Snapshot again = m_store.save(seed, first);
    // Asserted because the next step proves nothing if both saves had ended up with the same
    // inode.
    ASSERT_NE(again.inode, first.inode);
    changed = m_store.loadChanged(first);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->snapshot, again);
    EXPECT_EQ(changed->words, seed);

    // The object lacks its aliases. Written in place, the file keeps its safe mode, so the refusal
    // is about the content and not about storage.
    spit(m_file, "[{\"preferred\":\"Tovask\"}]");
    EXPECT_EQ(refusal([&] { m_store.loadChanged(again); }), Case::invalid);

    fs::remove(m_file);
    // A deleted file counts as a change from a known snapshot and comes back as contents without
    // snapshot or words. After that the caller knows of no file, and the following call reports no
    // change.
    changed = m_store.loadChanged(again);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->snapshot);
    EXPECT_TRUE(changed->words.empty());
    EXPECT_FALSE(m_store.loadChanged(std::nullopt));
}

TEST_F(StoreTest, FirstSaveCreatesPrivateFoldersAndFileAndLoadsBackTheSameSnapshot)
{
    const Snapshot saved = m_store.save(seed, std::nullopt);
    EXPECT_EQ(saved.bytes, QByteArray(R"([{"preferred":"Tovask","aliases":["toe vask"]}])"));
    // All three levels were missing, so the store made them and each one has to be private, not
    // just the innermost.
    for (const fs::path &made : {m_root / "Library", m_root / "Library" / "Application Support", m_folder}) {
        EXPECT_EQ(mode(made), 0700u) << made;
    }
    EXPECT_EQ(mode(m_file), 0600u);
    // A file with a second name would be refused by the next load, so the temporary name used
    // while saving must be gone by now.
    EXPECT_EQ(fs::hard_link_count(m_file), 1u);
    EXPECT_EQ(slurp(m_file), saved.bytes.toStdString());

    const auto contents = m_store.load();
    ASSERT_TRUE(contents.snapshot);
    EXPECT_EQ(*contents.snapshot, saved);
    EXPECT_EQ(contents.words, seed);

    // The store's own replacement is recognised by the inode it reports.
    const Snapshot emptied = m_store.save({}, saved);
    EXPECT_EQ(slurp(m_file), "[]");
    EXPECT_EQ(m_store.load().snapshot, emptied);
    EXPECT_NE(emptied.inode, saved.inode);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(StoreTest, ExistingFolderKeepsItsModeOnSave)
{
    fs::create_directories(m_folder);
    // Others in the group may read but not write here, which the store accepts. It sets a private
    // mode on folders it creates and must leave this one at 0750.
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    m_store.save(seed, std::nullopt);
    EXPECT_EQ(mode(m_folder), 0750u);
}

// Each row changes the world between reading the baseline and saving over it.
TEST_F(StoreTest, SavesOnlyOverTheFileTheBaselineDescribes)
{
    struct Row
    {
        const char *name;
        // Gets the fixture as an argument, so most of the table's lambdas can do without captures.
        std::function<std::optional<Snapshot>(StoreTest &)> arrange; // returns the baseline to save over
        std::optional<Case> refused;
    };
    const std::vector<Row> table = {
        {"baseline still current",
         [](StoreTest &t) { return std::optional(t.m_store.save(seed, std::nullopt)); }, std::nullopt},
        {"another save happened in between",
         [](StoreTest &t) {
             const Snapshot first = t.m_store.save(seed, std::nullopt);
             t.m_store.save(other, first);
             return std::optional(first);
         },
         Case::changed},
        {"file deleted since",
         [](StoreTest &t) {
             const Snapshot first = t.m_store.save(seed, std::nullopt);
             fs::remove(t.m_file);
             return std::optional(first);
         },
         Case::changed},
        {"file appeared since",
         [](StoreTest &t) {
             // An empty baseline says that the caller saw no file. Finding one is therefore a
             // change, even though it is a perfectly good file.
             t.m_store.save(other, std::nullopt);
             return std::optional<Snapshot>();
         },
         Case::changed},
        {"replaced by an identical copy",
         [](StoreTest &t) {
             const Snapshot first = t.m_store.save(seed, std::nullopt);
             spit(t.m_folder / "copy", first.bytes.toStdString());
             // Gives the copy the mode of the original, so that the inode is what sets it apart
             // and not an unsafe mode.
             fs::permissions(t.m_folder / "copy", fs::perms::owner_read | fs::perms::owner_write);
             fs::rename(t.m_folder / "copy", t.m_file);
             return std::optional(first);
         },
         Case::changed},
        {"rewritten in place with the same bytes",
         [](StoreTest &t) {
             const Snapshot first = t.m_store.save(seed, std::nullopt);
             // Same inode and same bytes: the snapshot still describes the file, so the save must
             // go through although the file was written to.
             spit(t.m_file, first.bytes.toStdString());
             return std::optional(first);
         },
         std::nullopt},
        {"rewritten in place with other bytes",
         [](StoreTest &t) {
             const Snapshot first = t.m_store.save(seed, std::nullopt);
             // One letter differs and the length stays the same, so neither the inode nor the size
             // gives the change away; the bytes have to be compared.
             spit(t.m_file, R"([{"preferred":"Tovask","aliases":["toe vasq"]}])");
             return std::optional(first);
         },
         Case::changed},
    };
    const Words update = {Spelling{QStringLiteral("Update"), {}}};
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // Removes the folders as well, so each row starts with a first save into nothing.
        fs::remove_all(m_root / "Library");
        const std::optional<Snapshot> baseline = row.arrange(*this);
        // Taken after the row has arranged things and before the save, so a refused save can be
        // shown to have changed nothing, including not bringing back a deleted file.
        const bool existed = fs::exists(m_file);
        const std::string before = existed ? slurp(m_file) : std::string();
        std::optional<Snapshot> saved;
        EXPECT_EQ(refusal([&] { saved = m_store.save(update, baseline); }), row.refused);
        if (row.refused) {
            EXPECT_EQ(fs::exists(m_file), existed);
            if (existed) {
                EXPECT_EQ(slurp(m_file), before);
            }
        } else {
            // The snapshot returned by the save has to equal the one a load finds, or the caller's
            // next save would be refused as changed.
            EXPECT_EQ(m_store.load().snapshot, saved);
            EXPECT_EQ(m_store.load().words, update);
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// Each row makes the folder or the file unsafe after a good first save.
TEST_F(StoreTest, RefusesUnsafeFoldersAndFiles)
{
    struct Row
    {
        const char *name;
        std::function<void(StoreTest &)> arrange;
    };
    // A failed assertion returns from this lambda alone: it is reported, and the row still runs
    // on.
    const auto chmod = [](const fs::path &path, unsigned bits) { ASSERT_EQ(::chmod(path.c_str(), bits), 0); };
    const std::vector<Row> table = {
        {"group-writable folder", [&](StoreTest &t) { chmod(t.m_folder, 0720); }},
        {"other-writable folder", [&](StoreTest &t) { chmod(t.m_folder, 0702); }},
        {"group-writable file", [&](StoreTest &t) { chmod(t.m_file, 0620); }},
        {"other-writable file", [&](StoreTest &t) { chmod(t.m_file, 0602); }},
        {"second hard link", [](StoreTest &t) { fs::create_hard_link(t.m_file, t.m_root / "alias.json"); }},
        {"file is a link to a good file",
         [](StoreTest &t) {
             fs::rename(t.m_file, t.m_folder / "real.json");
             // The target is relative and resolves inside the folder, to a private file of the
             // same owner. Being a link is thus the one reason left to refuse it.
             fs::create_symlink("real.json", t.m_file);
         }},
        {"file is a dangling link",
         [](StoreTest &t) {
             fs::remove(t.m_file);
             fs::create_symlink("elsewhere", t.m_file);
         }},
        {"file is a folder",
         [](StoreTest &t) {
             fs::remove(t.m_file);
             fs::create_directory(t.m_file);
         }},
        {"file is a named pipe",
         [](StoreTest &t) {
             fs::remove(t.m_file);
             // Opening a pipe for reading normally blocks until a writer comes, so a store that
             // opened it that way would hang here instead of refusing.
             ASSERT_EQ(::mkfifo(t.m_file.c_str(), 0600), 0);
         }},
        {"folder is a link",
         [](StoreTest &t) {
             // The folder behind the link is still private and holds a good file, so the link
             // itself has to be the ground for refusal.
             fs::rename(t.m_folder, t.m_root / "Real");
             fs::create_directory_symlink(t.m_root / "Real", t.m_folder);
         }},
        {"file unreadable", [&](StoreTest &t) {
             chmod(t.m_file, 0);
             if (::geteuid() == 0) {
                 // Root reads it anyway; make it someone else's instead.
                 ASSERT_EQ(::chown(t.m_file.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // These two lie outside Library, where the rows for the linked folder and the hard link
        // put them, so they need removing on their own.
        fs::remove_all(m_root / "Real");
        fs::remove_all(m_root / "alias.json");
        fs::remove_all(m_root / "Library");
        const Snapshot first = m_store.save(seed, std::nullopt);
        row.arrange(*this);
        EXPECT_EQ(refusal([&] { m_store.load(); }), Case::storage);
        // In several rows the baseline no longer fits the file either. The expected case is
        // storage and not changed, so the safety check has to win over the comparison with the
        // baseline.
        EXPECT_EQ(refusal([&] { m_store.save(other, first); }), Case::storage);
        EXPECT_TRUE(leftovers().empty());
        // Put things back so the temporary home can be removed.
        ::chmod(m_folder.c_str(), 0700);
    }
}

// Giving files away takes root, hence the skip. The modes stay private throughout, so ownership
// alone has to cause the refusal, first for the file and then for the folder.
TEST_F(StoreTest, RefusesFilesAndFoldersOfAnotherUser)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        fs::remove_all(m_root / "Library");
        const Snapshot first = m_store.save(seed, std::nullopt);
        ASSERT_EQ(::chown((folder ? m_folder : m_file).c_str(), 65534, 65534), 0);
        EXPECT_EQ(refusal([&] { m_store.load(); }), Case::storage);
        EXPECT_EQ(refusal([&] { m_store.save(other, first); }), Case::storage);
        EXPECT_EQ(slurp(m_file), first.bytes.toStdString());
        ASSERT_EQ(::chown(m_folder.c_str(), 0, 0), 0);
    }
}

// Reads one byte at a time, so nothing after the newline is taken from the child's output and the
// next call starts at the next line. It blocks until a line is complete or the output ends; then
// it returns what came, possibly an empty string.
std::string line(ChildProcess &child)
{
    std::string text;
    char byte = 0;
    while (!text.ends_with('\n') && child.read(&byte, 1) == 1) {
        text += byte;
    }
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

// The first argument picks what the helper does: hold the lock, or race to save. Its input stays
// open by default, because closing it is the signal to go on. A unique_ptr lets a test keep
// several children in one vector.
std::unique_ptr<ChildProcess> helper(std::vector<std::string> arguments, bool input = true)
{
    return std::make_unique<ChildProcess>(
        ChildProcess::Launch{TOVASK_WORD_SAVER, std::move(arguments), {}, "/", input}, std::chrono::seconds(60));
}

TEST_F(StoreTest, AnotherUserRunningTheStoreIsRefusedOurFolder)
{
    // The test starts the helper under another user id, which takes root and the setpriv tool.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as a second user";
    }
    m_store.save(seed, std::nullopt);
    // Let the other user reach and read everything, so only ownership stands in the way.
    for (fs::path p = m_folder; p != m_root.parent_path(); p = p.parent_path()) {
        ::chmod(p.c_str(), 0755);
    }
    ::chmod(m_file.c_str(), 0644);
    const std::vector<std::string> asOther = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = asOther;
    // The "sh" after the script fills $0, so the helper's path becomes $1 and the vocabulary file
    // $2.
    probe.insert(probe.end(), {"/bin/sh", "-c", "test -x \"$1\" && test -r \"$2\"", "sh", TOVASK_WORD_SAVER,
                               m_file.string()});
    // If the second user could not even reach the helper or the file, the result below would say
    // nothing about ownership, so the test is skipped.
    if (ChildProcess({"/usr/bin/setpriv", probe, {}, "/", false}, std::chrono::seconds(60)).wait() != 0) {
        GTEST_SKIP() << "the second user cannot reach the helper or the temporary folder";
    }
    ChildProcess child({"/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups", TOVASK_WORD_SAVER, "load", m_folder.string()},
                        {},
                        "/",
                        false},
                       std::chrono::seconds(60));
    // The helper prints the message of the refusal and still exits with 0, so the line is what
    // tells a refusal from a successful load.
    EXPECT_EQ(line(child), WordError(Case::storage).what());
    EXPECT_EQ(child.wait(), 0);
    // The owner itself still loads it.
    EXPECT_EQ(m_store.load().words, seed);
}

// What a writer killed mid-save leaves behind: its temporary file, or, when it died
// between the link and the unlink of a first save, a second name for the new file. Loads
// and saves clear it up by themselves; anything else stays as it is.
TEST_F(StoreTest, LeftoversOfAWriterThatDiedAreRemoved)
{
    // The prefix is followed by hex groups of 8, 4, 4, 4 and 12 digits. The store clears names of
    // this shape and leaves others with the same prefix, as the .words-notes file below shows.
    const std::string stale = ".words-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    struct Row
    {
        const char *name;
        std::function<void()> leave;
    };
    const std::vector<Row> rows = {
        {"second link of a first save", [&] { fs::create_hard_link(m_file, m_folder / stale); }},
        {"temporary file", [&] { spit(m_folder / stale, "[]"); }},
        {"many temporary files",
         [&] {
             for (int i = 0; i < 10; ++i) {
                 // The digit completes the last group to 12, so the ten names all have the full
                 // shape.
                 spit(m_folder / (".words-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F" + std::to_string(i)), "[]");
             }
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_folder);
        const Snapshot first = m_store.save(seed, std::nullopt);
        row.leave();
        // Begins like a temporary file but has no identifier after the prefix, so it stands for a
        // file of the user's and must survive both the load and the save.
        spit(m_folder / ".words-notes", "kept");
        // A load recovers by itself, and so does a save that comes first.
        const auto contents = m_store.load();
        EXPECT_EQ(contents.words, seed);
        // Clearing the second link leaves the file's inode and bytes alone, so the snapshot from
        // the save still holds.
        EXPECT_EQ(contents.snapshot, first);
        // Puts the leftover back so that the save meets one too. For the hard link this would
        // throw if the load had not removed the first one.
        row.leave();
        EXPECT_NO_THROW(m_store.save(other, first));
        EXPECT_EQ(leftovers(), std::vector<std::string>{".words-notes"});
        EXPECT_EQ(m_store.load().words, other);
    }
}

// The same second link that is cleared after a dead writer has to stay while the lock is held. A
// link under a name the store does not use is refused even with the lock free.
TEST_F(StoreTest, ASecondLinkOfALiveWriterOrOfTheUserIsStillRefused)
{
    m_store.save(seed, std::nullopt);
    const fs::path stale = m_folder / ".words-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    fs::create_hard_link(m_file, stale);
    {
        // While a writer holds the lock, its link may be the one it is about to remove.
        auto holder = helper({"hold", m_folder.string()});
        // Waiting for this line makes sure the lock is taken before the load starts; without it
        // the load could come first and clear the link.
        ASSERT_EQ(line(*holder), "locked");
        EXPECT_EQ(refusal([&] { m_store.load(); }), Case::storage);
        EXPECT_TRUE(fs::exists(stale));
        // Closing the input lets the helper finish, and waiting for its exit makes sure the lock
        // is free before the next part.
        holder->closeInput();
        EXPECT_EQ(holder->wait(), 0);
    }
    fs::remove(stale);
    // This name lies outside the folder. The file now has two links, and the store can't know what
    // the other is for, so it refuses and leaves both in place.
    fs::create_hard_link(m_file, m_root / "my-copy.json");
    EXPECT_EQ(refusal([&] { m_store.load(); }), Case::storage);
    EXPECT_TRUE(fs::exists(m_root / "my-copy.json"));
}

// Another writer replaces the file by a rename while this one loads: a load that opened
// the old file just before it lost its name looks at the path again. The writer pauses
// between replacements, as real ones do, so a second replacement never lands in the same
// look.
TEST_F(StoreTest, ALoadRacingReplacementsSeesTheOldOrTheNewFile)
{
    m_store.save(seed, std::nullopt);
    const std::string bytes = VocabularyStore::encode(seed).toStdString();
    // Atomic because the writer thread reads it while this thread sets it.
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const fs::path next = m_folder / "next";
        while (!stop) {
            spit(next, bytes);
            // Done before the rename, so the file has its full content and a private mode by the
            // time it gets the real name.
            fs::permissions(next, fs::perms::owner_read | fs::perms::owner_write);
            fs::rename(next, m_file);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    int refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int loads = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++loads;
        try {
            // All replacements hold the same words, so it doesn't matter which file a load
            // catches; what can go wrong is a refusal.
            EXPECT_EQ(m_store.load().words, seed);
        } catch (const WordError &error) {
            EXPECT_EQ(error.which(), Case::storage);
            // Counted instead of failing at once, so the message at the end can set the refusals
            // against the number of loads.
            ++refused;
        }
    }
    // The writer uses the fixture's folder and this function's locals by reference, so it has to
    // be joined before the test returns.
    stop = true;
    writer.join();
    EXPECT_EQ(refused, 0) << "of " << loads << " loads";
}

// A plain file at the folder's path makes creating the folder fail with EEXIST. That has to reach
// the caller as a std::system_error with its code, not be turned into one of the fixed sentences,
// and the file in the way must be left alone.
TEST_F(StoreTest, AFileWhereTheFolderShouldBeIsThePlatformsError)
{
    fs::create_directories(m_folder.parent_path());
    spit(m_folder, "in the way");
    try {
        m_store.save(seed, std::nullopt);
        ADD_FAILURE() << "the save succeeded";
    } catch (const WordError &error) {
        ADD_FAILURE() << "refused as " << error.what();
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(slurp(m_folder), "in the way");
}

TEST_F(StoreTest, SizeLimitIsInclusiveOnReadAndSave)
{
    fs::create_directories(m_folder);
    fs::permissions(m_folder, fs::perms::owner_all);
    // 64 KB is 65536 bytes: exactly that many are accepted, one more is refused.
    for (const auto &[size, refused] : std::vector<std::pair<std::size_t, std::optional<Case>>>{
             {65536, std::nullopt}, {65537, Case::large}}) {
        SCOPED_TRACE(size);
        // An empty list padded with whitespace is a valid vocabulary of any size.
        spit(m_file, "[]" + std::string(size - 2, ' '));
        ::chmod(m_file.c_str(), 0600);
        EXPECT_EQ(refusal([&] { m_store.load(); }), refused);
    }
    // The save below passes no baseline, so the padded file has to go or it would be refused as
    // changed.
    fs::remove_all(m_root / "Library");

    const Words atLimit = largeVocabulary(65536);
    // Checks the generated list first: if it missed the limit by a byte, the save would test the
    // wrong size.
    ASSERT_EQ(VocabularyStore::encode(atLimit).size(), 65536);
    const Snapshot saved = m_store.save(atLimit, std::nullopt);
    EXPECT_EQ(m_store.load().words, atLimit);

    const Words overLimit = largeVocabulary(65537);
    ASSERT_EQ(VocabularyStore::encode(overLimit).size(), 65537);
    // The baseline is current, so the size is the one reason to refuse, and the next check shows
    // that the file at the limit was not replaced.
    EXPECT_EQ(refusal([&] { m_store.save(overLimit, saved); }), Case::large);
    EXPECT_EQ(slurp(m_file), saved.bytes.toStdString());
    EXPECT_TRUE(leftovers().empty());
}

// No folder may appear, so the words have to be validated before the store creates anything.
TEST_F(StoreTest, RefusedValidationTouchesNothing)
{
    const Words bad = {Spelling{QStringLiteral(" leading"), {}}};
    EXPECT_EQ(refusal([&] { m_store.save(bad, std::nullopt); }), Case::phrase);
    EXPECT_FALSE(fs::exists(m_root / "Library"));
}

TEST_F(StoreTest, ALockHeldElsewhereRefusesTheSaveAtOnce)
{
    const Snapshot first = m_store.save(seed, std::nullopt);
    auto holder = helper({"hold", m_folder.string()});
    ASSERT_EQ(line(*holder), "locked");
    // The baseline is right and the file unchanged, yet the save reports a change: it doesn't wait
    // for the lock but treats another writer at work as one.
    EXPECT_EQ(refusal([&] { m_store.save(other, first); }), Case::changed);
    EXPECT_EQ(slurp(m_file), first.bytes.toStdString());
    EXPECT_TRUE(leftovers().empty());
    holder->closeInput();
    EXPECT_EQ(holder->wait(), 0);
    // With the lock released the same save goes through.
    EXPECT_NO_THROW(m_store.save(other, first));
}

// Several processes load the same baseline, are released together and all save: one
// wins, the others are told the file changed, and a reader never sees a broken file.
TEST_F(StoreTest, ConcurrentSaversFromOneBaselineLeaveExactlyOneWinner)
{
    constexpr int rounds = 12;
    constexpr int savers = 6;
    const std::string changed = WordError(Case::changed).what();
    // The list as it should stand after the rounds so far. Each round's winner appends its word to
    // what was there, so the list grows by one per round.
    Words expected;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int i = 0; i < savers; ++i) {
            children.push_back(helper({"race", m_folder.string(), "r" + std::to_string(round) + "p" + std::to_string(i)}));
        }
        // All savers must have reported before the first is released; otherwise an early one could
        // save before a late one had read the baseline, and they wouldn't share it.
        for (auto &child : children) {
            ASSERT_EQ(line(*child), "ready");
        }
        for (auto &child : children) {
            child->closeInput();
        }
        // Read while they race: every read sees the old or the new vocabulary whole, or
        // is refused as unsafe when it caught the file with a link count other than one
        // (the second name during a first save, or no name right after a replacement).
        for (int i = 0; i < 200; ++i) {
            try {
                const auto contents = m_store.load();
                // In the first round this allows 0 or 1 words, in the second 1 or 2: before or
                // after the one save that can succeed.
                EXPECT_TRUE(contents.words.size() == expected.size() || contents.words.size() == expected.size() + 1);
            } catch (const WordError &error) {
                EXPECT_EQ(error.which(), Case::storage) << error.what();
            }
        }
        int winner = -1;
        for (int i = 0; i < savers; ++i) {
            // The lines are collected in the order the children were started, which says nothing
            // about who saved first.
            const std::string said = line(*children[static_cast<std::size_t>(i)]);
            if (said == "saved") {
                EXPECT_EQ(winner, -1) << "two savers won";
                winner = i;
            } else {
                // A loser may have met the held lock or a file already replaced; both give the
                // same message.
                EXPECT_EQ(said, changed);
            }
            EXPECT_EQ(children[static_cast<std::size_t>(i)]->wait(), 0);
        }
        ASSERT_NE(winner, -1) << "no saver won";
        // Rebuilds the word from the name the winner was given, such as r3p4 for the fifth saver
        // of the fourth round.
        expected.push_back(Spelling{QString::fromStdString("r" + std::to_string(round) + "p" + std::to_string(winner)), {}});
        EXPECT_EQ(m_store.load().words, expected);
        EXPECT_EQ(fs::hard_link_count(m_file), 1u);
        EXPECT_TRUE(leftovers().empty());
    }
}

// Earlier versions kept the vocabulary under ~/Library/Application Support: a safe file
// there moves once to the new folder, under the rules the store keeps for its own file.
TEST_F(StoreTest, AFormerVocabularyMovesOnceAndOnlyWhenSafe)
{
    const fs::path former = m_root / "Library" / "Application Support" / "Tovask";
    const fs::path now = m_root / ".local" / "share" / "Tovask";
    // The last argument is the former folder, which makes this store look there. The fixture's own
    // store was built without one and is not used in this test.
    const VocabularyStore store(QString::fromStdString(now.string()), QStringLiteral("dictation-words.json"),
                                VocabularyStore::defaultLimit, QString::fromStdString(former.string()));
    const std::string bytes = R"([{"preferred":"Tovask","aliases":["toe vask"]}])";
    struct Row
    {
        const char *name;
        std::function<void()> arrange; // after a safe former file is in place
        bool moves;
    };
    const std::vector<Row> rows = {
        {"a file of ours", [] {}, true},
        {"a file at the new place already",
         [&] {
             fs::create_directories(now);
             spit(now / "dictation-words.json", "[]");
         },
         false},
        {"a symbolic link",
         [&] {
             fs::rename(former / "dictation-words.json", m_root / "target.json");
             fs::create_symlink(m_root / "target.json", former / "dictation-words.json");
         },
         false},
        {"a second link", [&] { fs::create_hard_link(former / "dictation-words.json", m_root / "copy.json"); }, false},
        {"writable by others",
         [&] { fs::permissions(former / "dictation-words.json", fs::perms::others_write, fs::perm_options::add); },
         false},
        {"a folder others may write",
         [&] { fs::permissions(former, fs::perms::group_write, fs::perm_options::add); }, false},
        {"a linked folder",
         [&] {
             fs::rename(former, m_root / "elsewhere");
             fs::create_directory_symlink(m_root / "elsewhere", former);
         },
         false},
        {"larger than the limit",
         [&] { spit(former / "dictation-words.json", std::string(VocabularyStore::defaultLimit + 1, ' ')); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away what earlier rows left at the old and the new place and beside them, so the
        // rows don't depend on their order.
        for (const fs::path &made : {m_root / "Library", m_root / ".local", m_root / "elsewhere", m_root / "target.json",
                                     m_root / "copy.json"}) {
            fs::remove_all(made);
        }
        fs::create_directories(former);
        // Each level is made private by hand, because the umask decides what create_directories
        // leaves and a row should fail for its own reason alone.
        fs::permissions(m_root / "Library", fs::perms::owner_all);
        fs::permissions(former.parent_path(), fs::perms::owner_all);
        fs::permissions(former, fs::perms::owner_all);
        spit(former / "dictation-words.json", bytes);
        fs::permissions(former / "dictation-words.json", fs::perms::owner_read | fs::perms::owner_write);
        row.arrange();

        // For most rows nothing is there yet and this is empty; for the row with a file at the new
        // place it is "[]", which the load must not overwrite.
        const std::string before = fs::exists(now / "dictation-words.json") ? slurp(now / "dictation-words.json") : "";
        try {
            // Loading is what triggers the move. Its result is checked further down, where the row
            // expects one.
            store.load();
        } catch (const WordError &) {
            // what is at the new place is the store's own business
        }
        if (row.moves) {
            EXPECT_EQ(slurp(now / "dictation-words.json"), bytes);
            EXPECT_EQ(mode(now / "dictation-words.json"), 0600u);
            EXPECT_EQ(fs::hard_link_count(now / "dictation-words.json"), 1u);
            for (const fs::path &made : {m_root / ".local" / "share", now}) {
                EXPECT_EQ(mode(made), 0700u) << made;
            }
            // The move also removes the former folder once it is empty, which is why it has to be
            // created again below.
            EXPECT_FALSE(fs::exists(former)) << "the emptied former folder stays behind";
            EXPECT_EQ(store.load().words, seed);
            // Moved once: a file put at the former place later is not taken over the new one.
            fs::create_directories(former);
            spit(former / "dictation-words.json", "[]");
            EXPECT_EQ(store.load().words, seed);
            EXPECT_TRUE(fs::exists(former / "dictation-words.json"));
        } else {
            // symlink_status looks at the link itself, so the symbolic link row passes when the
            // link is still in place, whatever it points to.
            EXPECT_TRUE(fs::exists(fs::symlink_status(former / "dictation-words.json")));
            EXPECT_EQ(fs::exists(now / "dictation-words.json") ? slurp(now / "dictation-words.json") : "", before);
            // A refused move must not leave a half-made copy behind, so no other name may be found
            // in the new folder.
            std::vector<std::string> temporaries;
            if (fs::exists(now)) {
                for (const auto &entry : fs::directory_iterator(now)) {
                    if (entry.path().filename() != "dictation-words.json") {
                        temporaries.push_back(entry.path().filename().string());
                    }
                }
            }
            EXPECT_TRUE(temporaries.empty());
        }
    }
}

// The production store lives in the XDG data folder.
TEST(StoreFolderTest, TheVocabularyLivesInTheDataFolder)
{
    QTemporaryDir home;
    // The environment belongs to the whole process, so both values are kept and put back for the
    // tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const std::vector<std::pair<QByteArray, QString>> rows = {
        {home.path().toUtf8() + "/data", home.path() + QStringLiteral("/data/Tovask")},
        {"relative/data", home.path() + QStringLiteral("/.local/share/Tovask")},
        {"", home.path() + QStringLiteral("/.local/share/Tovask")},
    };
    for (const auto &[variable, folder] : rows) {
        SCOPED_TRACE(variable.toStdString());
        qputenv("XDG_DATA_HOME", variable);
        // Asked for after the variable is set in each pass, so the folder has to follow the
        // current environment. An absolute path is used as given; a relative or empty one is
        // ignored in favour of .local/share under the home.
        EXPECT_EQ(VocabularyStore::production().directory(), folder);
        EXPECT_EQ(VocabularyStore::production().name(), QStringLiteral("dictation-words.json"));
    }
    qputenv("HOME", savedHome);
    // A null array means the variable was unset, which differs from set but empty, so it is
    // removed again and not set to an empty value.
    if (savedData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", savedData);
    }
}

} // namespace
