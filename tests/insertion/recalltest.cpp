/*
 * Takes the last dictation from the service's transcript through the vocabulary worker to the
 * clipboard or the insertion worker, with the service, workers and accessibility all replaced by
 * fakes. The first fixture calls the insertion step directly on a background thread and reads its
 * error message. The second drives Voice::recall() on the main thread, where a test sets the
 * replies first, starts the recall, and turns the event loop until Voice is idle. Both check what
 * the workers received as well as what the user is told.
 */
#include "bridge/voiceerror.h"
#include "controller/voice.h"
#include "eventloop.h"
#include "fakeaccessibility.h"
#include "fakehome.h"
#include "insertion/recall.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const std::string words = "tovask.dictation_words";
const std::string inserter = "tovask.native.text_insertion_worker";
// The worker says this before it is given any text; a confirmation without it does not count.
const std::string readyLine = "{\"event\":\"ready\"}\n";
// One message for every doubtful end, since the text may or may not have reached the field.
const std::string unconfirmed = "Couldn’t confirm insertion. Check the field before retrying or use Copy last.";

const Accessibility::Application editor{":1.20", 4242};
// On the same bus name as the editor, which ties the element to that application.
const Accessibility::Element field{":1.20", "/org/a11y/atspi/accessible/7"};

// A finished session whose segments are all final and unedited, the only kind recall accepts here;
// a test for another kind alters the result.
json transcriptReply(const std::string &id, const std::vector<std::string> &texts)
{
    json segments = json::array();
    for (const std::string &text : texts) {
        segments.push_back({{"text", text}, {"is_final", true}, {"user_edited", false}, {"revision", 1}});
    }
    return {{"ok", true},
            {"data",
             {{"session",
               {{"id", id}, {"state", "ready"}, {"segment_count", segments.size()}, {"metadata", json::object()}}},
              {"segments", segments}}}};
}

json transcriptRule(const std::string &id, const std::vector<std::string> &texts, double delay = 0)
{
    return FakeHome::rule({"sessions", "window", id, "--query", R"({"limit":500,"committed_only":true})"},
                          transcriptReply(id, texts), 0, delay);
}

// `characters` is JSON and not a number, so that a case can send "5" or 5.0 where an integer is
// due.
json insertionReply(const json &characters, const std::string &method = "accessibility_selected_text",
                    const std::string &event = "inserted")
{
    return {{"event", event}, {"characters", characters}, {"method", method}};
}

class RecallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.installService();
        home.installWorker();
        desktop->show(editor, field);
    }

    // Runs the insertion step on a background thread, as the application does.
    std::string insertOffMain(const std::string &text, const Recipient &recipient)
    {
        std::string message;
        EXPECT_TRUE(runOffMain(
            [&] {
                try {
                    Recall::internal::insert(text, recipient);
                } catch (const VoiceError &error) {
                    message = error.message();
                } catch (...) {
                    message = "unexpected error";
                }
            },
            30s));
        return message;
    }

    FakeHome home;
    std::shared_ptr<FakeAccessibility> desktop = std::make_shared<FakeAccessibility>();
};

TEST_F(RecallTest, InsertionNeedsAnExactConfirmation)
{
    struct Case
    {
        const char *name;
        std::string text;
        json worker;
        // Whether the reply counts as proof; every other outcome must give the one unconfirmed
        // message.
        bool confirmed;
    };
    const std::string combining = "e\u0301";  // two scalar values, one user-perceived character
    const std::string precomposed = "\u00e9"; // one scalar value, two bytes
    // The count is in Unicode scalar values: "e" with a combining accent is 2 although it reads as
    // one character, and the precomposed letter is 1 although it takes two bytes. The number must
    // be a JSON integer (5.0 is written with its fraction and refused), event and method must
    // match exactly, and a correct reply still fails if the worker exits with 1.
    const std::vector<Case> cases = {
        {"counted reply", "a/b", {{"ready", readyLine}, {"confirm", true}}, true},
        {"combining accent counts 2", combining, {{"ready", readyLine}, {"stdout", insertionReply(2).dump()}}, true},
        {"combining accent counted as 1", combining, {{"ready", readyLine}, {"stdout", insertionReply(1).dump()}},
         false},
        {"precomposed counts 1", precomposed, {{"ready", readyLine}, {"stdout", insertionReply(1).dump()}}, true},
        {"bytes counted", precomposed, {{"ready", readyLine}, {"stdout", insertionReply(2).dump()}}, false},
        {"characters as text", "hello", {{"ready", readyLine}, {"stdout", insertionReply("5").dump()}}, false},
        {"characters with fraction", "hello", {{"ready", readyLine}, {"stdout", insertionReply(5.0).dump()}}, false},
        {"another method", "hello", {{"ready", readyLine}, {"stdout", insertionReply(5, "keystrokes").dump()}}, false},
        {"another event", "hello", {{"ready", readyLine}, {"stdout", insertionReply(5, "accessibility_selected_text", "typed").dump()}}, false},
        {"not JSON", "hello", {{"ready", readyLine}, {"stdout", "inserted"}}, false},
        {"no reply", "hello", {{"ready", readyLine}}, false},
        {"confirmed but failed exit", "hello", {{"ready", readyLine}, {"confirm", true}, {"exit", 1}}, false},
        {"reply without a ready line", "hello", {{"read", false}, {"confirm", true}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home.workers({{inserter, c.worker}});
        // Captured again for each case, while the field has the focus.
        const auto recipient = Recipient::capture(desktop);
        ASSERT_TRUE(recipient);
        EXPECT_EQ(insertOffMain(c.text, *recipient), c.confirmed ? "" : unconfirmed);
    }
}

TEST_F(RecallTest, SendsOnePayloadLineToTheFieldThatKeptTheFocus)
{
    // The worker reads one line, so a newline inside the text has to be escaped: "two\nlines"
    // travels as a backslash and an n. Slashes and accented letters go through as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"path/to/file", "{\"text\":\"path/to/file\"}\n"},
        {"two\nlines", "{\"text\":\"two\\nlines\"}\n"},
        {"quote \" and \u00e9", "{\"text\":\"quote \\\" and \u00e9\"}\n"},
    };
    for (const auto &[text, line] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Recall::internal::payload(text), line);
    }

    home.workers({{inserter, {{"ready", readyLine}, {"confirm", true}}}});
    const auto recipient = Recipient::capture(desktop);
    ASSERT_TRUE(recipient);
    EXPECT_EQ(insertOffMain("a/b\nc", *recipient), "");
    const auto calls = home.workerCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Compared whole, so a change to the interpreter's flags or to the worker's name shows up
    // here.
    EXPECT_EQ(calls[0]["args"], json::array({"-I", "-B", "-m", inserter, "macos-accessibility"}));
    EXPECT_EQ(calls[0]["input"], "{\"text\":\"a/b\\nc\"}\n");
}

TEST_F(RecallTest, MovedFocusStopsTheInsertionBeforeAnyTextIsSent)
{
    home.workers({{inserter, {{"ready", readyLine}, {"confirm", true}, {"ignoreTerm", true}}}});
    const auto recipient = Recipient::capture(desktop);
    ASSERT_TRUE(recipient);
    // The same application keeps the focus but another element in it has it now, so comparing
    // applications alone would not notice.
    desktop->focus[editor.bus] = {editor.bus, "/org/a11y/atspi/accessible/8"};
    EXPECT_EQ(insertOffMain("secret", *recipient), unconfirmed);
    // The worker was started before the focus was checked, so a call is recorded, possibly a
    // little after insert() has returned. Its empty input shows that the text never left.
    ASSERT_TRUE(waitUntil([&] { return home.workerCalls().size() == 1; }));
    EXPECT_EQ(home.workerCalls()[0]["input"], "");
}

// Adds a Voice that knows the session "s1" as the last dictation, and a clipboard text that shows
// whether anything overwrote it.
class RecallCommandTest : public RecallTest
{
protected:
    void SetUp() override
    {
        RecallTest::SetUp();
        voice.setAccessibility(desktop);
        // Voice learns the last session from the hotkey status; without this there is nothing to
        // recall.
        voice.updateHotkey({{"last_session_id", "s1"}});
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Turns the event loop until the recall has ended. A timeout is recorded as a failure but
    // returns only from this helper, so the test goes on to its own checks.
    void finish()
    {
        ASSERT_TRUE(waitUntil([&] { return !voice.working(); }, 30s));
    }

    Voice voice;
};

TEST_F(RecallCommandTest, CopyPutsTheVocabularyOutputOnTheClipboard)
{
    // The outer spaces of the first segment are deliberate: the parts are trimmed and joined with
    // one space, so the vocabulary worker must receive "raw words".
    home.scenario(json::array({transcriptRule("s1", {" raw ", "words"})}));
    home.workers({{words, {{"stdout", "Polished words"}}}});
    int changes = 0;
    voice.change = [&] { ++changes; };
    const qint64 revision = voice.revision();

    voice.recall(false);
    // Checked before the event loop turns: Voice is busy and the revision has moved by the time
    // recall() returns.
    EXPECT_TRUE(voice.working());
    EXPECT_EQ(voice.revision(), revision + 1);
    finish();

    EXPECT_EQ(voice.message(), QStringLiteral("Last dictation copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Polished words"));
    // One notification for the whole recall, not one for each step.
    EXPECT_EQ(changes, 1);
    const auto runs = home.workerCalls();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["input"], "raw words");
    EXPECT_EQ(home.calls().size(), 1u);
}

TEST_F(RecallCommandTest, InsertTypesTheVocabularyOutput)
{
    home.scenario(json::array({transcriptRule("s1", {"hello"})}));
    home.workers({{words, {{"stdout", "Hello/there"}}}, {inserter, {{"ready", readyLine}, {"confirm", true}}}});

    voice.recall(true);
    finish();

    EXPECT_EQ(voice.message(), QStringLiteral("Last dictation inserted"));
    // Inserting must not use the clipboard as a detour.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    const auto runs = home.workerCalls();
    ASSERT_EQ(runs.size(), 2u);
    // The vocabulary worker runs first, and the second run carries its output and not the
    // transcript's "hello".
    EXPECT_EQ(runs[1]["input"], "{\"text\":\"Hello/there\"}\n");
}

TEST_F(RecallCommandTest, InsertTypesIntoTheFieldCapturedAtOpeningOnceItHasTheKeyboardAgain)
{
    // Carries this process's own id, which marks the popover as the application's own window and
    // not a place to insert text.
    const Accessibility::Application popover{":1.99", static_cast<std::int64_t>(::getpid())};
    struct Case
    {
        const char *name;
        int returnsAfter; // ms after the popover closes; -1: the keyboard goes elsewhere
        std::string sent;
        QString message;
    };
    const std::vector<Case> cases = {
        {"the field has the keyboard back at once", 0, "{\"text\":\"hello\"}\n",
         QStringLiteral("Last dictation inserted")},
        {"the desktop takes a moment", 300, "{\"text\":\"hello\"}\n", QStringLiteral("Last dictation inserted")},
        {"another field gets the keyboard", -1, "", QString::fromStdString(unconfirmed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home.scenario(json::array({transcriptRule("s1", {"hello"})}));
        home.workers({{words, {{"echo", true}}},
                      {inserter, {{"ready", readyLine}, {"confirm", true}, {"ignoreTerm", true}}}});
        // The list of calls grows over the cases, so each one counts from here: the vocabulary run
        // is at `before` and the insertion at `before + 1`.
        const std::size_t before = home.workerCalls().size();
        // Captured as the popover opens; then the popover has the keyboard.
        desktop->show(editor, field);
        voice.captureTarget();
        // The capture answers later, from the event loop. The popover may take the keyboard only
        // after that, or it would be in front when the field is looked up.
        ASSERT_TRUE(waitUntil([&] { return voice.target().has_value(); })) << "the capture never answered";
        desktop->show(popover, {popover.bus, "/popover"});
        int dismissed = 0;
        voice.dismiss = [&] {
            ++dismissed;
            // Even with 0 the timer fires from the event loop, after recall() has returned. The -1
            // case also becomes 0, and the keyboard then goes to another field at once.
            QTimer::singleShot(std::max(c.returnsAfter, 0), &voice, [&] {
                desktop->show(editor, c.returnsAfter < 0 ? Accessibility::Element{editor.bus, "/other"} : field);
            });
        };

        voice.recall(true);
        // Checked straight after recall(): the popover has to close before the wait for the field
        // can end.
        EXPECT_EQ(dismissed, 1) << "the popover must give the keyboard back";
        EXPECT_TRUE(voice.working());
        finish();
        EXPECT_EQ(voice.message(), c.message);
        ASSERT_TRUE(waitUntil([&] { return home.workerCalls().size() == before + 2; }));
        // In the last case the worker has been started but must have received nothing.
        EXPECT_EQ(home.workerCalls()[before + 1]["input"], c.sent);
        // Drops the target, so that the wait in the next case is for a new capture and not
        // satisfied by this one.
        voice.releaseTarget();
    }
}

TEST_F(RecallCommandTest, FailuresReachTheMessageAndLeaveTheClipboard)
{
    struct Case
    {
        const char *name;
        json service;
        json workers;
        QString message;
    };
    // A sound reply from the service, so that in the vocabulary cases only the worker can be the
    // cause.
    const json transcript = json::array({transcriptRule("s1", {"hello"})});
    const std::vector<Case> cases = {
        {"service error",
         json::array({FakeHome::rule({"sessions"}, {{"ok", false}, {"error", {{"message", "Session not found"}}}})}),
         json::object(), QStringLiteral("Session not found")},
        {"edited transcript", json::array({[] {
             json r = transcriptRule("s1", {"hello"});
             // The rule holds the reply as text, so it has to be parsed, changed and written back.
             json reply = json::parse(r["stdout"].get<std::string>());
             reply["data"]["segments"][0]["user_edited"] = true;
             r["stdout"] = reply.dump();
             return r;
         }()}),
         json::object(), QStringLiteral("Open the workspace to review this transcript.")},
        {"vocabulary prints nothing", transcript, {{words, json::object()}}, QStringLiteral("Check Vocabulary.")},
        {"vocabulary prints bad UTF-8", transcript, {{words, {{"stdout", "ok "}, {"hex", "eda080"}}}},
         QStringLiteral("Check Vocabulary.")},
        {"vocabulary fails", transcript, {{words, {{"stdout", "hello"}, {"exit", 2}}}},
         QStringLiteral("Check Vocabulary and the saved session.")},
        {"vocabulary too long", transcript, {{words, {{"pad", 200001}}}}, QStringLiteral("Review the saved session.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The service-error rule names only "sessions"; matching by prefix lets it answer the
        // longer command that recall sends.
        for (auto &rule : const_cast<json &>(c.service)) {
            rule["prefix"] = true;
        }
        home.scenario(c.service);
        home.workers(c.workers);
        voice.recall(false);
        finish();
        EXPECT_EQ(voice.message(), c.message);
        // Holds even where the worker printed something usable before it failed: with "hello" and
        // exit 2, the output is discarded.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

TEST_F(RecallCommandTest, RefusesWithoutATargetOrWhileBusy)
{
    home.scenario(json::array({transcriptRule("s1", {"hello"}, 0.5)}));
    home.workers({{words, {{"echo", true}}}});

    // Own popover in front, or accessibility off: nothing starts, and the message says
    // which (the same sentence in the code, told apart for the desktop's catalogue).
    struct Refusal
    {
        const char *name;
        bool accessibility;
        // The translation context the message is looked up in, which differs between the two
        // refusals.
        const char *context;
    };
    for (const Refusal &r : {Refusal{"no field", true, "Voice"}, Refusal{"accessibility off", false, "AccessibilityOff"}}) {
        SCOPED_TRACE(r.name);
        desktop->on = r.accessibility;
        // This process's own id again: with accessibility on, the refusal comes from having no
        // foreign field in front.
        desktop->show({":1.99", static_cast<std::int64_t>(::getpid())}, {":1.99", "/popover"});
        const qint64 revision = voice.revision();
        voice.recall(true);
        ASSERT_TRUE(waitUntil([&] { return !voice.working(); }));
        EXPECT_EQ(voice.message(),
                  QCoreApplication::translate(r.context, "Focus an editable field first, or choose Copy last."));
        EXPECT_EQ(voice.message(), QStringLiteral("Focus an editable field first, or choose Copy last."))
            << "the source string stays as written";
        // A refused recall leaves the revision alone, unlike one that starts.
        EXPECT_EQ(voice.revision(), revision);
    }
    // The popover still has the focus, which does not matter for the copies below: they need no
    // field.
    desktop->on = true;

    // Two quick presses start one request.
    voice.recall(false);
    // The first request is still waiting for its delayed reply. Both calls are dropped and not
    // queued, the insertion included, so the message at the end is the one for a copy.
    voice.recall(false);
    voice.recall(true);
    finish();
    EXPECT_EQ(voice.message(), QStringLiteral("Last dictation copied"));
    // The single call also shows that the two refusals above never reached the service.
    EXPECT_EQ(home.calls().size(), 1u);

    // While dictating, or with no last dictation, nothing starts either.
    for (const json &status : {json{{"last_session_id", "s1"}, {"recording_requested", true}}, json::object()}) {
        // The first status has a last dictation but is recording; the second is empty and so
        // leaves no session to recall.
        voice.updateHotkey(status);
        voice.recall(false);
        // Read without turning the event loop, so this shows that recall() declined at once and
        // did not merely finish quickly.
        EXPECT_FALSE(voice.working());
    }
    EXPECT_EQ(home.calls().size(), 1u);
}

} // namespace
