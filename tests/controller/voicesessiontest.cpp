/*
 * Drives Voice through whole commands and polls against a scripted service in a fake home, and
 * checks the arguments sent, the state kept in memory and the settings stored. A test first
 * scripts the answers and stores any live session, then creates the Voice, calls a method and runs
 * the event loop until the work is over. Commands and polls exclude or overtake one another, which
 * several tests provoke with delayed answers. The rest cover the file chooser and how long a
 * message stays.
 */
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>

#include <unicode/locid.h>

using nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// Whether a file chooser is on the screen.
bool chooserNow()
{
    // The list also holds hidden windows, so a dialog that was closed but not yet deleted must be
    // told apart by its visibility.
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget *w) { return qobject_cast<QFileDialog *>(w) && w->isVisible(); });
}

// Success with empty data: enough for commands whose answer is not read, and in the import test a
// success that names no session.
const json ok = {{"ok", true}, {"data", json::object()}};
// Start and import both end their argument list with these, in this order; the tests compare them
// one by one.
const std::vector<std::string> recognition = {"--model", "whisper.large-v3-turbo.q8_0", "--language", "auto",
                                              "--native-backend", "metal"};

// Wraps data in the envelope of a successful answer; failures carry ok false and an error object
// instead.
json reply(const json &data)
{
    return {{"ok", true}, {"data", data}};
}

// Answers the query by which a poll asks for the state of one session. The arguments must match
// what Voice sends, including the exact text of the JSON limit.
json sessionState(const std::string &id, const std::string &state, double delay = 0)
{
    return FakeHome::rule({"sessions", "window", id, "--query", R"({"limit":1})"},
                          reply({{"session", {{"state", state}}}}), 0, delay);
}

// Gives each test a home with the service installed. Tests that loop over cases make a further
// home per case, and must then read the calls from that one, as sent() looks only at the member.
class VoiceSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { home.installService(); }

    // The argument lists the service received, without the leading "--json".
    std::vector<std::vector<std::string>> sent() const
    {
        std::vector<std::vector<std::string>> lists;
        for (const json &call : home.calls()) {
            auto args = call["args"].get<std::vector<std::string>>();
            // Relies on a call having at least one argument, the leading one dropped here. Indexes
            // into this result are therefore one lower than those into the raw calls.
            args.erase(args.begin());
            lists.push_back(args);
        }
        return lists;
    }
    // Commands and polls are tracked by separate flags, so both must be clear before the outcome
    // is final.
    bool idle(const Voice &voice) const { return !voice.working() && !voice.polling(); }
    // QSettings can't be copied; returning it by value works because the object is built directly
    // in the caller. Separate QSettings objects for the same names in one process see each other's
    // changes at once.
    QSettings preferences() const { return QSettings(u"Tovask"_s, u"Tovask"_s); }

    FakeHome home;
};

TEST_F(VoiceSessionTest, StartsALiveSessionWithTheDefaultTitle)
{
    UErrorCode error = U_ZERO_ERROR;
    // Fixes the language of the month and the AM/PM marks that the pattern below expects.
    // Depending on ICU's locale data, the space before AM or PM is a plain one or U+202F, so the
    // pattern takes both. The default is process-wide and stays set after this test.
    icu::Locale::setDefault(icu::Locale("en_US"), error);
    // Matches by prefix because the title holds the current time, so the full argument list can't
    // be known beforehand.
    home.scenario(json::array({{{"args", {"live", "start"}}, {"prefix", true},
                                {"stdout", reply({{"session_id", "s1"}}).dump()}}}));
    Voice voice;
    voice.setSource(Source::both);
    voice.start();
    voice.start(); // a second press while the first runs is dropped
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));

    const auto lists = sent();
    ASSERT_EQ(lists.size(), 1u);
    const auto &args = lists[0];
    // Six arguments come before the recognition options: live, start, --source, its value, the
    // title and the audio choice. Stopping here on a wrong count keeps the indexes below in range.
    ASSERT_EQ(args.size(), 6u + recognition.size());
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
              (std::vector<std::string>{"live", "start", "--source", "both"}));
    // "Both · Dec 31, 2026, 4:21 PM": the date and time of now, in the user's locale.
    EXPECT_TRUE(QString::fromStdString(args[4]).contains(
        QRegularExpression(u"^--title=Both · [A-Z][a-z]{2} \\d{1,2}, \\d{4}, \\d{1,2}:\\d{2}[ \\x{202F}][AP]M$"_s)))
        << args[4];
    EXPECT_EQ(args[5], "--no-retain-audio");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 6, args.end()), recognition);

    EXPECT_EQ(voice.active(), u"s1"_s);
    EXPECT_FALSE(voice.paused());
    // The session id is stored as well as held in memory, so that a Voice created later can take
    // the session up again, as the polling tests do.
    EXPECT_EQ(preferences().value(u"liveSession"_s).toString(), u"s1"_s);
    EXPECT_EQ(preferences().value(u"started"_s).toDateTime(), voice.started());
    EXPECT_EQ(preferences().value(u"source"_s).toString(), u"both"_s);

    voice.start(); // already live: nothing is sent
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(VoiceSessionTest, StartsWithThePickedTitleAndClearsItOnlyOnSuccess)
{
    struct Case
    {
        const char *name;
        json answer;
        bool cleared;
        QString message;
    };
    // The second answer reports success but has the key session where session_id is expected. A
    // start whose session can't be identified keeps the title and does not become active, and the
    // user is told where to look.
    const std::vector<Case> cases = {
        {"with session id", reply({{"session_id", "s2"}}), true, QString()},
        {"without session id", reply({{"session", "s2"}}), false, u"Check live sessions in the workspace."_s},
        {"failed", {{"ok", false}, {"error", {{"message", "Microphone busy"}}}}, false, u"Microphone busy"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHome fresh;
        fresh.installService();
        fresh.scenario(json::array({{{"args", {"live", "start"}}, {"prefix", true}, {"stdout", c.answer.dump()}}}));
        Voice voice;
        voice.setNextTitle(u"Design review / Q4"_s);
        voice.setRetainAudio(true);
        voice.start();
        ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
        // These are the raw arguments, still with the leading --json, so the title is at 5 here
        // and at 4 in the test above.
        const auto args = fresh.calls().at(0)["args"];
        // The title travels as one argument together with its option, so its spaces and slash need
        // no quoting.
        EXPECT_EQ(args[5], "--title=Design review / Q4");
        EXPECT_EQ(args[6], "--retain-audio");
        EXPECT_EQ(voice.nextTitle().has_value(), !c.cleared);
        EXPECT_EQ(voice.active().has_value(), c.cleared);
        EXPECT_EQ(voice.message(), c.message);
        // The choices are stored before anything is sent, whatever the outcome.
        EXPECT_TRUE(preferences().value(u"keepAudio"_s).toBool());
    }
}

TEST_F(VoiceSessionTest, FollowsTheSessionStateWhenPolling)
{
    struct Case
    {
        std::string state;
        bool active;
        bool paused;
        QString message;
    };
    const QString stopped = u"Audio capture stopped. Check input access and the saved transcript."_s;
    // The final states all clear the active session, but only failed and interrupted leave a
    // message. Because paused is set to true beforehand, live shows that the flag gets cleared and
    // starting that it is left alone.
    const std::vector<Case> cases = {
        {"paused", true, true, QString()},     {"live", true, false, QString()},
        {"ready", false, false, QString()},    {"processing", false, false, QString()},
        {"failed", false, false, stopped},     {"interrupted", false, false, stopped},
        {"starting", true, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        FakeHome fresh;
        fresh.installService();
        {
            // The inner block ends the life of this object, which writes the value out, before
            // Voice is created and picks the session up.
            QSettings stored(u"Tovask"_s, u"Tovask"_s);
            stored.setValue(u"liveSession"_s, u"s7"_s);
        }
        // With a live session a poll makes two requests, first the hotkey status and then the
        // session's state, so both need an answer.
        fresh.scenario(json::array({FakeHome::rule({"hotkey", "status"}, reply({{"listening", true}})),
                                    sessionState("s7", c.state)}));
        Voice voice;
        voice.setPaused(true); // "starting" must leave this as it is
        int changes = 0;
        // Set after setPaused, so that only the refresh counts; a poll reports once however many
        // values it changed.
        voice.change = [&changes] { ++changes; };
        voice.refresh();
        ASSERT_TRUE(waitUntil([&] { return !voice.polling(); }));
        EXPECT_EQ(voice.active().has_value(), c.active);
        EXPECT_EQ(voice.paused(), c.paused);
        EXPECT_EQ(voice.message(), c.message);
        EXPECT_EQ(changes, 1);
        // An ended session moves from live to recent, in memory and in the settings. If the stored
        // live id stayed behind, the next Voice would take up a finished session.
        if (!c.active) {
            EXPECT_EQ(voice.recent(), u"s7"_s);
            QSettings stored(u"Tovask"_s, u"Tovask"_s);
            EXPECT_EQ(stored.value(u"recent"_s).toString(), u"s7"_s);
            EXPECT_FALSE(stored.contains(u"liveSession"_s));
        }
    }
}

TEST_F(VoiceSessionTest, DropsAPollThatWasOvertakenByACommand)
{
    // The long delay on the session check leaves time to stop the session while the poll still
    // waits for its answer, which will say live.
    home.scenario(json::array({FakeHome::rule({"hotkey", "status"}, reply({{"listening", true}})),
                               sessionState("s1", "live", 2.0),
                               FakeHome::rule({"live", "stop", "s1"}, ok)}));
    {
        QSettings stored(u"Tovask"_s, u"Tovask"_s);
        stored.setValue(u"liveSession"_s, u"s1"_s);
    }
    Voice voice;
    voice.refresh();
    // Wait until the slow session check is under way, then stop the session.
    ASSERT_TRUE(waitUntil([&] { return home.calls().size() == 2; }));
    // The second recorded call is the session check, so the poll is now past the hotkey status.
    // Its late answer must not make the session active again or replace the message of the stop.
    voice.control(u"stop"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_FALSE(voice.active());
    EXPECT_EQ(voice.recent(), u"s1"_s);
    EXPECT_EQ(voice.message(), u"Stopped · Finishing your transcript"_s);
}

TEST_F(VoiceSessionTest, ShowsAFailedPollUnlessACommandStarted)
{
    // Empty output with exit code 1 stands for a service that runs but gives no usable answer.
    home.scenario(json::array({{{"args", {"hotkey", "status"}}, {"stdout", ""}, {"exit", 1}}}));
    Voice voice;
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return !voice.polling(); }));
    EXPECT_EQ(voice.status(), u"Check connection"_s);
    EXPECT_EQ(voice.message(), u"Couldn’t reach Tovask. Check the local installation."_s);
}

// A first run without the service names what is missing and how to install it; once it
// is installed, the next poll finds it.
TEST_F(VoiceSessionTest, AMissingServiceIsNamedInTheMessageUntilItIsInstalled)
{
    // Undoes what SetUp installed, so that starting the service fails because there is no such
    // file.
    std::filesystem::remove(home.path() / ".local" / "bin" / "tovask");
    Voice voice;
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return !voice.polling(); }));
    EXPECT_EQ(voice.status(), u"Check connection"_s);
    EXPECT_TRUE(voice.serviceMissing());
    EXPECT_EQ(voice.message(), u"~/.local/bin/tovask: No such file or directory\nTovask needs its service: install it "
                               u"with service/install.sh from the Tovask sources, and Tovask finds it by itself."_s);

    // The same Voice goes on after the installation, which shows that the missing service is
    // looked for again by the next poll and needs no restart.
    home.installService();
    home.scenario(json::array({FakeHome::rule({"hotkey", "status"}, reply({{"listening", true}}))}));
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return !voice.polling(); }));
    EXPECT_FALSE(voice.serviceMissing());
    EXPECT_EQ(voice.message(), QString());
    EXPECT_NE(voice.status(), u"Check connection"_s);
}

// A service that is there but fails is not reported as missing.
TEST_F(VoiceSessionTest, AFailingServiceIsNotCalledMissing)
{
    // The program exists here and fails by its exit code, so the hint about installing it would
    // mislead.
    home.scenario(json::array({{{"args", {"hotkey", "status"}}, {"stdout", ""}, {"exit", 1}}}));
    Voice voice;
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return !voice.polling(); }));
    EXPECT_FALSE(voice.serviceMissing());
    EXPECT_FALSE(voice.message().contains(u"service/install.sh"_s));
}

TEST_F(VoiceSessionTest, ControlsTheLiveSession)
{
    // The refusal of stop lies in the answer's ok field and its error message, which Voice passes
    // on as it is.
    home.scenario(json::array({FakeHome::rule({"live", "pause", "s1"}, ok), FakeHome::rule({"live", "resume", "s1"}, ok),
                               {{"args", {"live", "stop", "s1"}}, {"stdout", R"({"ok":false,"error":{"message":"No"}})"}}}));
    {
        QSettings stored(u"Tovask"_s, u"Tovask"_s);
        stored.setValue(u"liveSession"_s, u"s1"_s);
    }
    Voice voice;
    // Waiting after each command ties the paused flag that is read next to that command's answer.
    voice.control(u"pause"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_TRUE(voice.paused());
    voice.control(u"resume"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_FALSE(voice.paused());
    voice.control(u"stop"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_EQ(voice.active(), u"s1"_s) << "a failed stop keeps the session";
    EXPECT_EQ(voice.message(), u"No"_s);
}

TEST_F(VoiceSessionTest, DoesNotPollWhileACommandRuns)
{
    // The delay keeps the command running while refresh is called below.
    home.scenario(json::array({FakeHome::rule({"ui", "open"}, ok, 0, 0.3)}));
    Voice voice;
    bool dismissed = false;
    voice.dismiss = [&dismissed] { dismissed = true; };
    voice.open(std::nullopt);
    voice.refresh();
    // Checked before the event loop runs again, so it sees the direct effect of refresh: no poll
    // was begun.
    EXPECT_FALSE(voice.polling());
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_TRUE(dismissed);
    // A single call at the end shows that the refresh was dropped and not merely put off until the
    // command was done.
    EXPECT_EQ(sent(), (std::vector<std::vector<std::string>>{{"ui", "open"}}));
}

TEST_F(VoiceSessionTest, ImportsAFileAndRemembersItsSession)
{
    const std::vector<std::string> transcribe = {"transcribe", "/media/talk.m4a", "--no-wait", "--no-retain-audio",
                                                 "--open"};
    auto args = transcribe;
    args.insert(args.end(), recognition.begin(), recognition.end());
    // Two rules for the same arguments: the first is good for one use and names a session, the
    // second answers the repeated import without one.
    home.scenario(json::array({{{"args", args}, {"uses", 1}, {"stdout", reply({{"session_id", "f1"}}).dump()}},
                               {{"args", args}, {"stdout", ok.dump()}}}));
    Voice voice;
    voice.importFile(u"/media/talk.m4a"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_EQ(voice.recent(), u"f1"_s);
    EXPECT_EQ(preferences().value(u"recent"_s).toString(), u"f1"_s);

    voice.importFile(u"/media/talk.m4a"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    // An import that reports no session clears the previous one, in memory and in the settings, so
    // that recent does not point at the session of an earlier file.
    EXPECT_FALSE(voice.recent());
    EXPECT_FALSE(preferences().contains(u"recent"_s));
}

// The chooser importMedia() opened, once it shows.
QFileDialog *chooser()
{
    QFileDialog *found = nullptr;
    // The result of the wait is not needed: if no chooser shows in time, found is still null, and
    // the callers check for that.
    waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                found = dialog;
            }
        }
        return found != nullptr;
    });
    return found;
}

TEST_F(VoiceSessionTest, FileChooserStartsInTheLastImportFolderOrHome)
{
    // Hides the fixture's member of the same name; in this test home is the folder as Qt sees it.
    const QDir home(QDir::homePath());
    ASSERT_TRUE(home.mkpath(u"talks"_s) && home.mkpath(u"gone"_s));
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        QString start;
    };
    const Case cases[] = {
        {"nothing stored yet", std::nullopt, home.path()},
        {"the last folder", home.filePath(u"talks"_s), home.filePath(u"talks"_s)},
        {"a folder since removed", home.filePath(u"gone"_s), home.path()},
    };
    // Removed before the loop, so the third case stores a path that no longer exists and must fall
    // back to the home folder.
    ASSERT_TRUE(home.rmdir(u"gone"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings stored = preferences();
        if (c.stored) {
            stored.setValue(u"importFolder"_s, *c.stored);
        } else {
            stored.remove(u"importFolder"_s);
        }
        // Writes the change out before Voice is created and asks for the folder.
        stored.sync();
        Voice voice;
        // Starts as true so that the check below also fails if dismiss is not called at all.
        bool chooserShownAtDismiss = true;
        voice.dismiss = [&] { chooserShownAtDismiss = chooserNow(); };
        voice.importMedia();
        QFileDialog *dialog = chooser();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(chooserShownAtDismiss) << "the popover was closed only after the chooser opened";
        // Canonical paths have symbolic links resolved, so two spellings of the same folder
        // compare as equal.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.start).canonicalPath());
        dialog->reject();
        // The old chooser must be gone before the next round, or chooser() could find it in place
        // of the new one.
        ASSERT_TRUE(waitUntil([] { return !chooserNow(); }));
    }
    EXPECT_TRUE(sent().empty()) << "cancelling sent a command";
}

TEST_F(VoiceSessionTest, PickedFileIsTranscribedAndItsFolderRemembered)
{
    const QDir folder(QDir::home().filePath(u"recordings"_s));
    ASSERT_TRUE(folder.mkpath(u"."_s));
    const QString file = folder.filePath(u"talk.m4a"_s);
    // Creates an empty file, so that the dialog has a real one to select; its contents don't
    // matter to the scripted service.
    QFile(file).open(QIODevice::WriteOnly);
    // This rule names no arguments and so answers whatever is sent; the command is checked
    // afterwards.
    home.scenario(json::array({{{"stdout", reply({{"session_id", "f2"}}).dump()}}}));
    Voice voice;
    voice.importMedia();
    QFileDialog *dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(file);
    // QFileDialog makes accept protected, while in QDialog it is public. The call is virtual, so
    // the cast still reaches the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept(); // as the Open button does
    // Being idle is not enough here, as it is also true before the command has started; a recorded
    // call shows that it was sent.
    ASSERT_TRUE(waitUntil([&] { return !sent().empty() && idle(voice); }));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0][0], "transcribe");
    EXPECT_EQ(sent()[0][1], file.toStdString());
    EXPECT_EQ(preferences().value(u"importFolder"_s).toString(), folder.path());
    EXPECT_EQ(voice.recent(), u"f2"_s);
}

} // namespace

// A message lasts as long as what it explains: the wait for a transcript ends with the
// transcript, a failed poll with the next one that answers.
TEST_F(VoiceSessionTest, MessagesEndWithTheStateTheyExplain)
{
    json processing = sessionState("s1", "processing");
    // Two polls will see processing and the one after them ready. The failed first poll uses up
    // none of these, because it ends at the hotkey status.
    processing["uses"] = 2;
    home.scenario(json::array({FakeHome::rule({"live", "stop", "s1"}, ok),
                               {{"args", {"hotkey", "status"}}, {"stdout", ""}, {"exit", 1}, {"uses", 1}},
                               FakeHome::rule({"hotkey", "status"}, reply({{"listening", true}})),
                               processing, sessionState("s1", "ready")}));
    {
        QSettings stored(u"Tovask"_s, u"Tovask"_s);
        stored.setValue(u"liveSession"_s, u"s1"_s);
    }
    Voice voice;
    voice.control(u"stop"_s);
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_EQ(voice.message(), u"Stopped · Finishing your transcript"_s);

    // The first poll fails: its message replaces the other and is over with the next poll.
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_EQ(voice.status(), u"Check connection"_s);
    // The scope records what the message is about, so that the next poll that answers knows it may
    // remove it.
    EXPECT_EQ(voice.messageScope(), MessageScope::connection);
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    // The earlier message about finishing is not restored, though the wait for the transcript goes
    // on; the test therefore sets it again by hand for the next part.
    EXPECT_EQ(voice.message(), QString());

    // The wait goes on: the message stays while the transcript is processed, and goes once
    // it is ready.
    voice.setMessage(u"Stopped · Finishing your transcript"_s, MessageScope::finishing);
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    EXPECT_EQ(voice.message(), u"Stopped · Finishing your transcript"_s);
    // The id of the stopped session is kept while its transcript is processed, which is how a poll
    // knows what to ask for after active was cleared.
    EXPECT_EQ(voice.finishing(), u"s1"_s);
    voice.refresh();
    ASSERT_TRUE(waitUntil([&] { return idle(voice); }));
    // The ready state ends the wait and its message together.
    EXPECT_FALSE(voice.finishing());
    EXPECT_EQ(voice.message(), QString());
}

TEST_F(VoiceSessionTest, EndingAScopeLeavesOtherMessages)
{
    Voice voice;
    // Given without a scope, so ending the panel scope must not remove it.
    voice.setMessage(u"Check permissions."_s);
    voice.endMessage(MessageScope::panel);
    EXPECT_EQ(voice.message(), u"Check permissions."_s);
    voice.setMessage(u"Last dictation copied"_s, MessageScope::panel);
    // The scopes are tried the other way round here: the panel message outlasts the end of
    // connection and goes only with its own scope.
    voice.endMessage(MessageScope::connection);
    EXPECT_EQ(voice.message(), u"Last dictation copied"_s);
    voice.endMessage(MessageScope::panel);
    EXPECT_EQ(voice.message(), QString());
}
