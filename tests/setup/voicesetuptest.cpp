/*
 * Tests here drive a VoiceSetup and a real Voice against switchable permissions and a fake home
 * that scripts the answers to commands and records the calls. A test flips permission switches or
 * feeds Voice a status, calls show() or refresh(), then reads the result from the grants, the
 * status file, the window or the recorded calls. Commands finish later, on the event loop, so a
 * test waits for working() to become false before it counts calls. The fixture is rebuilt for each
 * test, and those that loop over cases renew the state they depend on themselves.
 */
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "setup/setupstatus.h"
#include "setup/voicesetup.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

using nlohmann::json;
using Arguments = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// A dictation status that gives the controller these switches; `custom` names a
// shortcut this application never writes.
json status(bool listening, bool either = false, bool toggle = false, bool live = false, bool custom = false)
{
    // One activation serves both the main shortcut and the extra binding, so a toggle status never
    // mixes the two kinds.
    const char *activation = toggle ? "toggle" : "hold";
    json configuration = {{"shortcut", custom ? "left_ctrl" : "right_alt"},
                          {"activation", activation},
                          {"delivery_timing", live ? "live" : "final"},
                          {"model_id", "whisper.large-v3-turbo.q8_0"},
                          {"language", "auto"},
                          {"output", "insert"},
                          {"max_hold_seconds", 120}};
    // With `either` the list holds one object, for left_alt; otherwise json::array() gives an
    // empty list, where a default json value would be null.
    configuration["bindings"] =
        either ? json::array({{{"shortcut", "left_alt"}, {"activation", activation}}}) : json::array();
    return {{"listening", listening}, {"enabled", true}, {"configuration", configuration}};
}

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// expected text instead of stopping the test.
std::string readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Tells a rewrite from an untouched file: replacing a file by rename gives the path another inode,
// even when the content is the same. A path that cannot be examined gives 0.
ino_t inode(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Holds one controller and one setup object over shared fakes. Tests change `permissions` after
// the objects are built, because VoiceSetup goes on reading this same object.
class VoiceSetupTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The service and its scripted answer come before the controllers, so that a command
        // started by either one already has something to answer it.
        home.installService();
        // Every dictation command answers with the "either Option key" mode listening.
        home.scenario(json::array({{{"args", {"hotkey"}},
                                    {"prefix", true},
                                    {"stdout", json{{"ok", true}, {"data", status(true, true)}}.dump()}}}));
        voice = std::make_unique<Voice>();
        setup = std::make_unique<VoiceSetup>(permissions);
        connect();
    }
    // ShortcutRetryConditions also calls this between its cases. It uses `voice` without a check,
    // so a test that drops the controller must put one back before it ends.
    void TearDown() override
    {
        // Let a command still running hand its answer back before the controller goes.
        waitUntil([this] { return !voice->working(); });
        setup.reset();
        voice.reset();
    }
    // The setup object is sender and context at once, so the connection dies with it. A test that
    // replaces `setup` and wants `changes` counted has to call this again.
    void connect()
    {
        QObject::connect(setup.get(), &VoiceSetup::changed, setup.get(), [this] { ++changes; });
    }
    // Keeps only the calls with "set" among their arguments, in recorded order. A status poll such
    // as "hotkey status" is left out, so the size of the result is the number of attempts to
    // change the shortcut.
    std::vector<Arguments> hotkeySets() const
    {
        std::vector<Arguments> sets;
        for (const json &call : home.calls()) {
            const auto args = call["args"].get<Arguments>();
            if (std::find(args.begin(), args.end(), "set") != args.end()) {
                sets.push_back(args);
            }
        }
        return sets;
    }
    // The retry's preconditions: pending either-Option request, dictation permissions,
    // the service answered with Right Option held and listening.
    void readyForRetry()
    {
        // Playback is left alone on purpose: the retry does not depend on it, as the "system audio
        // does not matter" case shows.
        permissions.accessibilityOn = permissions.monitoringOn = permissions.microphoneOn = true;
        voice->setRestoringOption(true);
        voice->updateHotkey(status(true));
    }

    // Members are destroyed in reverse order, so the home and the permissions outlive the two
    // controllers that use them.
    FakeHome home;
    FakePermissions permissions;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<VoiceSetup> setup;
    // Number of changed() signals since the test last set it to 0.
    int changes = 0;
};

TEST_F(VoiceSetupTest, GrantChangesGrantsOnceAndRewritesTheStatusFileOnce)
{
    setup->show(*voice);
    const QString path = SetupStatus::path();
    // The whole text is compared, so the order of the members (alphabetical) and the absence of
    // spaces are part of what is checked.
    EXPECT_EQ(readAll(path), R"({"accessibility":false,"inputMonitoring":false,"loginApproval":false,)"
                             R"("microphone":false,"openAtLogin":false,"screenCapture":false,"shortcutListening":false})");
    const ino_t first = inode(path);
    // Opening the window may itself have signalled; from here on only the refreshes below count.
    changes = 0;

    setup->refresh();
    EXPECT_EQ(changes, 0) << "nothing changed, so nobody is told";
    EXPECT_EQ(inode(path), first) << "the same content must not be written again";

    permissions.monitoringOn = true;
    setup->refresh();
    EXPECT_TRUE(setup->grants().monitoring);
    EXPECT_FALSE(setup->grants().accessibility);
    EXPECT_EQ(changes, 1);
    const ino_t second = inode(path);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // and the numbers must differ.
    EXPECT_NE(second, first);
    EXPECT_NE(readAll(path).find(R"("inputMonitoring":true)"), std::string::npos);

    // The new state has been written by now, so a second refresh with the same grants must leave
    // the file alone.
    setup->refresh();
    EXPECT_EQ(inode(path), second);
}

TEST_F(VoiceSetupTest, StatusFileHoldsTheSevenMembersInAPrivateFolder)
{
    permissions.grantAll();
    // One grant differs from the rest, so screenCapture must come out false among true neighbours;
    // a member wired to the wrong switch would show.
    permissions.playbackOn = false;
    // shortcutListening comes from the dictation status, not from a permission, so it is true only
    // because of this update.
    voice->updateHotkey(status(true));
    setup->show(*voice);

    EXPECT_EQ(readAll(SetupStatus::path()),
              R"({"accessibility":true,"inputMonitoring":true,"loginApproval":false,"microphone":true,)"
              R"("openAtLogin":false,"screenCapture":false,"shortcutListening":true})");
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(SetupStatus::folder()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions: 0700
    // is the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Atomic replacement leaves nothing but the file behind.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(SetupStatus::folder().toStdString())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"setup-status.json"});
}

TEST_F(VoiceSetupTest, StatusFileReplacesALinkInsteadOfWritingThroughItAndIsPrivate)
{
    // Whatever sits at the path is replaced; a link's target is never written.
    const fs::path notes = home.path() / "notes.txt";
    { std::ofstream(notes) << "my notes"; }
    // The folder has to exist before a link can be put in it; normally show() would be the one to
    // make it.
    fs::create_directories(SetupStatus::folder().toStdString());
    fs::create_symlink(notes, SetupStatus::path().toStdString());
    // With a mask of 0 the process takes no permission bits away, so the 0600 checked below must
    // be asked for by the writer. Under a mask of 077, a file created with 0666 would end as 0600
    // too and hide the difference.
    const mode_t previous = ::umask(0);
    setup->show(*voice);
    ::umask(previous);

    EXPECT_EQ(readAll(QString::fromStdString(notes.string())), "my notes");
    struct stat info{};
    // lstat describes the path itself. Plain stat would follow a link that was still there and
    // report notes.txt, which is a regular file as well.
    ASSERT_EQ(::lstat(QFile::encodeName(SetupStatus::path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(readAll(SetupStatus::path()).find(R"("accessibility":false)"), std::string::npos);
}

// Writers killed before their rename leave their temporary files; the next write takes
// away those of exactly that form, and nothing else.
TEST_F(VoiceSetupTest, StatusTemporariesOfDeadWritersAreRemoved)
{
    const fs::path folder = SetupStatus::folder().toStdString();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    // The numbers run from 10 to 59, always two digits, so the last group stays at twelve
    // characters and all fifty names have the exact form of a temporary.
    for (int i = 0; i < 50; ++i) {
        std::ofstream(folder / (".setup-status-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1" + std::to_string(10 + i))) << "{";
    }
    // Near misses that must survive: the same shape in lower case, the right prefix without an
    // identifier, and a neighbour of the status file itself.
    const std::vector<std::string> kept = {".setup-status-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", ".setup-status-notes",
                                           "setup-status.json.bak"};
    for (const std::string &name : kept) {
        std::ofstream(folder / name) << "mine";
    }
    setup->show(*voice);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back("setup-status.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Earlier versions kept the file under ~/Library/Caches: it moves once to the cache folder,
// and the emptied folders go; one that cannot move, because the new place has a file
// already, stays where it was.
TEST_F(VoiceSetupTest, TheFormerStatusFileMovesToTheCacheFolder)
{
    const fs::path former = SetupStatus::formerFolder().toStdString();
    // The first round lets the old file move; the second puts a file at the destination first, so
    // the move must give way.
    for (const bool newOneThere : {false, true}) {
        SCOPED_TRACE(newOneThere ? "a file at the new place" : "nothing at the new place");
        // Clears what the previous round left on both sides; remove_all accepts a path that does
        // not exist, as in the first round.
        fs::remove_all(home.path() / "Library");
        fs::remove_all(SetupStatus::folder().toStdString());
        fs::create_directories(former);
        fs::permissions(former, fs::perms::owner_all);
        std::ofstream(former / "setup-status.json") << R"({"accessibility":true})";
        fs::permissions(former / "setup-status.json", fs::perms::owner_read | fs::perms::owner_write);
        if (newOneThere) {
            fs::create_directories(SetupStatus::folder().toStdString());
            std::ofstream(SetupStatus::path().toStdString()) << "{}";
        }
        // Each round needs an object of its own: show() on one whose window is already open only
        // raises that window and would not refresh.
        setup = std::make_unique<VoiceSetup>(permissions);
        setup->show(*voice);
        // The old file said true, while the grants are all false. Finding false proves that the
        // current state was written over whatever was moved or found there.
        EXPECT_NE(readAll(SetupStatus::path()).find(R"("accessibility":false)"), std::string::npos);
        if (newOneThere) {
            EXPECT_EQ(readAll(QString::fromStdString((former / "setup-status.json").string())),
                      R"({"accessibility":true})");
        } else {
            EXPECT_FALSE(fs::exists(home.path() / "Library")) << "the emptied former folders stay behind";
            struct stat info{};
            ASSERT_EQ(::stat(QFile::encodeName(SetupStatus::folder()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

TEST_F(VoiceSetupTest, UnwritableCacheIsRetriedSilentlyOnTheNextRefresh)
{
    // A file where the folder should be stops even a privileged writer.
    const fs::path caches = SetupStatus::folder().toStdString();
    // Only the parent is created, because the last part of the path has to be free for the plain
    // file that blocks the folder.
    fs::create_directories(caches.parent_path());
    { std::ofstream(caches) << "in the way"; }

    setup->show(*voice);
    setup->refresh();
    EXPECT_FALSE(QFile::exists(SetupStatus::path()));
    // The failed writes leave no message on the controller, not even after the second attempt.
    EXPECT_TRUE(voice->message().isEmpty());

    fs::remove(caches);
    setup->refresh(); // nothing changed, yet the file was never written
    EXPECT_NE(readAll(SetupStatus::path()).find(R"("accessibility":false)"), std::string::npos);
}

// Each case starts from readyForRetry(), where a retry would be sent, and changes one thing. The
// three outcomes differ in what is left: `sends` runs a command and drops the request, `clears`
// drops it without a command because the wanted mode is already on, and `nothing` leaves it
// pending.
TEST_F(VoiceSetupTest, ShortcutRetryConditions)
{
    enum class Outcome { sends, clears, nothing };
    struct Case
    {
        const char *name;
        std::function<void(VoiceSetupTest &)> arrange;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"hold Right Option listening", [](VoiceSetupTest &) {}, Outcome::sends},
        {"system audio does not matter", [](VoiceSetupTest &t) { t.permissions.playbackOn = false; }, Outcome::sends},
        {"access needed while not listening",
         [](VoiceSetupTest &t) {
             // The error code is what makes this case send. The last case is also not listening
             // but has no such error, and there nothing is sent.
             t.voice->updateHotkey({{"listening", false}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}});
         },
         Outcome::sends},
        {"either Option already on", [](VoiceSetupTest &t) { t.voice->updateHotkey(status(true, true)); },
         Outcome::clears},
        {"no request pending", [](VoiceSetupTest &t) { t.voice->setRestoringOption(false); }, Outcome::nothing},
        {"microphone missing", [](VoiceSetupTest &t) { t.permissions.microphoneOn = false; }, Outcome::nothing},
        {"accessibility missing", [](VoiceSetupTest &t) { t.permissions.accessibilityOn = false; }, Outcome::nothing},
        {"controller working", [](VoiceSetupTest &t) { t.voice->setWorking(true); }, Outcome::nothing},
        {"live session active", [](VoiceSetupTest &t) { t.voice->setActive(QStringLiteral("s1")); }, Outcome::nothing},
        {"custom configuration", [](VoiceSetupTest &t) { t.voice->updateHotkey(status(true, false, false, false, true)); },
         Outcome::nothing},
        {"service not answered yet",
         [](VoiceSetupTest &t) { t.voice->setStatus(QStringLiteral("Connecting…")); }, Outcome::nothing},
        {"service unreachable",
         [](VoiceSetupTest &t) { t.voice->setStatus(QStringLiteral("Check connection")); }, Outcome::nothing},
        {"tap to toggle", [](VoiceSetupTest &t) { t.voice->updateHotkey(status(true, false, true)); },
         Outcome::nothing},
        {"type while speaking", [](VoiceSetupTest &t) { t.voice->updateHotkey(status(true, false, false, true)); },
         Outcome::nothing},
        {"not listening, no access problem", [](VoiceSetupTest &t) { t.voice->updateHotkey(status(false)); },
         Outcome::nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case by hand: its command must be finished before its controllers are
        // replaced.
        TearDown();
        home.scenario(json::array({{{"args", {"hotkey"}},
                                    {"prefix", true},
                                    {"stdout", json{{"ok", true}, {"data", status(true, true)}}.dump()}}}));
        // The record of calls outlives the controllers, so it is removed here; otherwise the
        // single call expected below would be counted together with those of earlier cases.
        fs::remove(home.path() / ".fake-tovask" / "calls.jsonl");
        voice = std::make_unique<Voice>();
        setup = std::make_unique<VoiceSetup>(permissions);
        // Assigning over the object, not replacing it, resets the switches for the setup object
        // that already refers to it.
        permissions = FakePermissions();
        readyForRetry();
        c.arrange(*this);
        // The "controller working" case is busy before show(), so only a change from idle to
        // working counts as a command sent.
        const bool wasWorking = voice->working();
        setup->show(*voice);

        const bool sent = !wasWorking && voice->working();
        EXPECT_EQ(sent, c.outcome == Outcome::sends);
        EXPECT_EQ(setup->attempted(), c.outcome == Outcome::sends);
        // The request survives only where nothing happened, and the named exception is the case
        // that withdrew it beforehand.
        EXPECT_EQ(voice->restoringOption(), c.outcome == Outcome::nothing &&
                                                std::string(c.name) != "no request pending");
        if (c.outcome == Outcome::sends) {
            ASSERT_TRUE(waitUntil([this] { return !voice->working(); }));
            const auto sets = hotkeySets();
            ASSERT_EQ(sets.size(), 1u);
            const Arguments &args = sets.front();
            EXPECT_NE(std::find(args.begin(), args.end(), "hold:left_alt"), args.end());
            // The retry changes the shortcut and must not name an input device along with it.
            EXPECT_EQ(std::find(args.begin(), args.end(), "--input-device"), args.end());
        } else {
            // A case that set the flag by hand has no command behind it to clear it, and the next
            // TearDown() would wait for one.
            voice->setWorking(false);
            EXPECT_TRUE(hotkeySets().empty());
        }
    }
}

TEST_F(VoiceSetupTest, RetryIsSentOncePerChangeOfPermissions)
{
    // This service keeps answering with Right Option only, so the request stays open.
    home.scenario(json::array({{{"args", {"hotkey"}},
                                {"prefix", true},
                                {"stdout", json{{"ok", true}, {"data", status(true)}}.dump()}}}));
    readyForRetry();
    setup->show(*voice);
    ASSERT_TRUE(waitUntil([this] { return !voice->working(); }));
    ASSERT_EQ(hotkeySets().size(), 1u);

    // The request comes back (a second launch asking for it), but nothing changed.
    voice->setRestoringOption(true);
    // Without a memory of the last attempt these refreshes would send again each time, since every
    // condition for a retry is met once more.
    setup->refresh();
    setup->refresh();
    EXPECT_FALSE(voice->working());
    EXPECT_EQ(hotkeySets().size(), 1u);

    // Any change of permissions, even one dictation does not need, allows one more try.
    permissions.playbackOn = true;
    setup->refresh();
    // The command starts inside refresh(), before any event runs, so the controller is already
    // working here.
    EXPECT_TRUE(voice->working());
    ASSERT_TRUE(waitUntil([this] { return !voice->working(); }));
    EXPECT_EQ(hotkeySets().size(), 2u);
}

TEST_F(VoiceSetupTest, AskRequestsOrOpensTheRightPane)
{
    // `opened` lists the settings panes that must have been opened, and an empty `granted` means
    // that the grants are not checked for that case.
    struct Case
    {
        const char *pane;
        std::function<void(FakePermissions &)> arrange;
        QStringList opened;
        std::function<bool(const VoiceAccess &)> granted; // what the refresh must have read
    };
    const auto none = [](FakePermissions &) {};
    const std::vector<Case> cases = {
        {"Accessibility", [](FakePermissions &p) { p.accessibilitySwitches = true; }, {},
         [](const VoiceAccess &a) { return a.accessibility; }},
        {"Accessibility", none, {QStringLiteral("Privacy_Accessibility")}, nullptr},
        {"ListenEvent", [](FakePermissions &p) { p.monitoringOn = true; }, {},
         [](const VoiceAccess &a) { return a.monitoring; }},
        {"ListenEvent", none, {QStringLiteral("Privacy_ListenEvent")}, nullptr},
        {"Microphone", none, {QStringLiteral("Privacy_Microphone")}, nullptr},
        // Already allowed: there is no prompt to show, so the settings are opened.
        {"Microphone", [](FakePermissions &p) { p.microphoneOn = true; }, {QStringLiteral("Privacy_Microphone")},
         nullptr},
        {"ScreenCapture", [](FakePermissions &p) { p.playbackOn = true; }, {},
         [](const VoiceAccess &a) { return a.playback; }},
        {"ScreenCapture", none, {QStringLiteral("Privacy_ScreenCapture")}, nullptr},
        {"Camera", none, {}, nullptr},
        {"accessibility", none, {}, nullptr},
        {"", none, {}, nullptr},
    };
    setup->show(*voice);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pane) + (c.opened.isEmpty() ? " granted" : " refused"));
        // Resets the switches and lets the setup object read them, so that a grant found after
        // ask() cannot be left over from an earlier case.
        permissions = FakePermissions();
        setup->refresh();
        c.arrange(permissions);
        // Set to 0 after the refresh above, so that it counts only the reads that ask() causes.
        permissions.reads = 0;
        setup->ask(QString::fromUtf8(c.pane));
        EXPECT_EQ(permissions.opened, c.opened);
        if (c.granted) {
            EXPECT_TRUE(c.granted(setup->grants())) << "a granted request is followed by a refresh";
        }
        // Wrapping in std::string compares the text; two const char pointers would be compared by
        // address. Names are case-sensitive, so "accessibility" counts as unknown.
        const bool known = c.pane == std::string("Accessibility") || c.pane == std::string("ListenEvent") ||
                           c.pane == std::string("Microphone") || c.pane == std::string("ScreenCapture");
        if (!known) {
            // An unknown pane must have no effect at all: no prompt, and not even a look at the
            // permissions.
            EXPECT_EQ(permissions.reads, 0);
            EXPECT_EQ(permissions.accessibilityRequests, 0);
        }
    }
}

TEST_F(VoiceSetupTest, WindowLifecycle)
{
    setup->show(*voice);
    QWidget *window = setup->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Set up Tovask"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 455);

    // Showing again only raises it: the same window, no extra reads.
    const int reads = permissions.reads;
    setup->show(*voice);
    EXPECT_EQ(setup->window(), window);
    EXPECT_EQ(permissions.reads, reads);

    setup->close();
    EXPECT_EQ(setup->window(), nullptr);
    // The window is let go at once but deleted later by the event loop, so the pointer is still
    // valid here and turns null when the deletion happens.
    QPointer<QWidget> gone(window);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));

    setup->show(*voice);
    EXPECT_NE(setup->window(), nullptr);
    EXPECT_GT(permissions.reads, reads) << "a new window starts with a refresh";

    // The state outlives the window, and nothing happens once the controller is gone.
    permissions.microphoneOn = true;
    setup->refresh();
    setup->close();
    EXPECT_TRUE(setup->grants().microphone);
    waitUntil([this] { return !voice->working(); });
    voice.reset();
    const int before = permissions.reads;
    setup->refresh();
    // A refresh that went ahead without its controller would have read the permissions, so an
    // unchanged count shows that it returned early.
    EXPECT_EQ(permissions.reads, before);
    // TearDown() calls working() on the controller, so there has to be one again.
    voice = std::make_unique<Voice>();
}

TEST_F(VoiceSetupTest, TimerRefreshesWhileVisibleAndPollsEveryThirdTick)
{
    setup->show(*voice);
    // Counts recorded calls with "status" among their arguments, read afresh each time it is
    // called.
    const auto polls = [this] {
        int count = 0;
        for (const json &call : home.calls()) {
            const auto args = call["args"].get<Arguments>();
            count += std::find(args.begin(), args.end(), "status") != args.end() ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([this] { return setup->ticks() == 2; }, std::chrono::seconds(6)));
    EXPECT_EQ(polls(), 0);
    ASSERT_TRUE(waitUntil([this] { return setup->ticks() == 3; }, std::chrono::seconds(3)));
    // The tick only starts the command, which is recorded a little later, so the count is waited
    // for and not read at once.
    EXPECT_TRUE(waitUntil([&] { return polls() == 1; }, std::chrono::seconds(5)));

    // A hidden window is not refreshed, but the timer keeps running for when it returns.
    setup->window()->hide();
    const qint64 ticks = setup->ticks();
    // The condition is never true, so this simply runs the event loop for the full 2.3 seconds.
    waitUntil([] { return false; }, std::chrono::milliseconds(2300));
    // ticks() stands still while the window is hidden, so it counts refreshes done and not firings
    // of the timer.
    EXPECT_EQ(setup->ticks(), ticks);
    setup->window()->show();
    EXPECT_TRUE(waitUntil([&] { return setup->ticks() == ticks + 1; }, std::chrono::seconds(3)));
}

} // namespace
