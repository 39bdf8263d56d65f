// "Insert last" against a real AT-SPI text field: a Qt window with two line edits in
// the private desktop session that session.sh sets up.
//
// The service is the fake, or, when TOVASK_E2E_SERVICE names its environment (see
// RealService), the real service of service/, whose last finished session is then a
// spoken sentence imported as a WAV file and whose own worker modules type it. The
// refusal whose timing the fake's worker scripts runs against the fake only.
#include "bridge/command.h"
#include "bridge/engine.h"
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"
#include "realservice.h"
#include "spokenmicrophone.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <gtest/gtest.h>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

class InsertionEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Natively on the session's display: Wayland where there is one.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                                                  ? QStringLiteral("xcb")
                                                                  : QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        window.setProcessEnvironment(environment);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start(QStringLiteral(TOVASK_E2E_FIELD), {});
        ASSERT_TRUE(window.waitForStarted(10'000));
        ASSERT_TRUE(printed(QStringLiteral("shown"))) << "the target window never became active";
    }
    void TearDown() override
    {
        window.closeWriteChannel();
        if (!window.waitForFinished(5000)) {
            window.kill();
            window.waitForFinished(5000);
        }
    }

    // Waits until the window has printed `line`.
    bool printed(const QString &line)
    {
        return waitUntil(
            [&] {
                output += QString::fromUtf8(window.readAllStandardOutput());
                return output.split(u'\n').contains(line);
            },
            15s);
    }
    void focus(const char *field)
    {
        window.write(QByteArray("focus ") + field + '\n');
    }
    // The window registers on the accessibility bus a moment after it appears.
    std::optional<Recipient> capture()
    {
        std::optional<Recipient> recipient;
        waitUntil([&] { return (recipient = Recipient::capture(Accessibility::system())).has_value(); }, 20s);
        return recipient;
    }

    QProcess window;
    QString output;
};

TEST_F(InsertionEndToEnd, CapturesTheFocusedFieldAndNoticesWhenTheFocusMoves)
{
    const auto first = capture();
    ASSERT_TRUE(first) << "no recipient captured";
    EXPECT_EQ(first->app().pid, window.processId());
    EXPECT_FALSE(first->element().path.empty());
    EXPECT_TRUE(first->unchanged());

    focus("second");
    EXPECT_TRUE(waitUntil([&] { return !first->unchanged(); }, 10s)) << "focus change not noticed";
    const auto second = capture();
    ASSERT_TRUE(second);
    EXPECT_NE(second->element(), first->element());
    EXPECT_EQ(second->app(), first->app());

    focus("first");
    EXPECT_TRUE(waitUntil([&] { return first->unchanged(); }, 10s)) << "the same field again counts as unchanged";
    EXPECT_FALSE(second->unchanged());
}

// A finished session in `home`, and in `text` what "Insert last" types of it. The fake
// scripts one and a vocabulary worker that changes its text; the real service imports a
// spoken sentence and applies no vocabulary.
::testing::AssertionResult finishedSession(const FakeHome &home, std::string &id, QString &text)
{
    if (const auto real = RealService::chosen()) {
        real->install(home);
        const std::filesystem::path wav = home.path() / "said.wav";
        speak("Please call Stella and ask her to bring these things.", wav);
        std::vector<std::string> import = {"transcribe", wav.string(), "--no-wait", "--no-retain-audio"};
        import.insert(import.end(), Engine::recognition.begin(), Engine::recognition.end());
        id = Json::text(Engine::run(import), "session_id").value_or("");
        Json::Value window;
        const auto ready = [&] {
            window = Engine::run(Command::sessionTranscript(id));
            return Json::text(window["session"], "state") != "processing";
        };
        if (id.empty() || !waitUntil(ready, 120s) || Json::text(window["session"], "state") != "ready") {
            return ::testing::AssertionFailure() << "the import did not finish: " << RealService::log(home);
        }
        QStringList pieces;
        for (const Json::Value &segment : window["segments"]) {
            pieces.append(QString::fromStdString(Json::text(segment, "text").value_or("")).trimmed());
        }
        text = pieces.join(u' ');
        return text.contains(QStringLiteral("Stella"), Qt::CaseInsensitive)
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "misheard: " << text.toStdString();
    }
    home.installService();
    home.installWorker();
    json segment = {{"text", "hello from e2e"}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    json data = {{"session", {{"id", "s1"}, {"state", "ready"}, {"segment_count", 1}, {"metadata", json::object()}}},
                 {"segments", json::array({segment})}};
    json rule = FakeHome::rule({"sessions", "window", "s1"}, {{"ok", true}, {"data", data}});
    rule["prefix"] = true;
    home.scenario(json::array({rule}));
    // The vocabulary worker changes the text; the insertion worker types it through the
    // display it finds in the environment it is given.
    home.workers({{"tovask.dictation_words", {{"stdout", "Hello from e2e/Tovask"}}},
                  {"tovask.native.text_insertion_worker",
                   {{"ready", "{\"event\":\"ready\"}\n"}, {"type", true}, {"confirm", true}}}});
    id = "s1";
    text = QStringLiteral("Hello from e2e/Tovask");
    return ::testing::AssertionSuccess();
}

TEST_F(InsertionEndToEnd, InsertLastTypesIntoTheField)
{
    const auto target = capture();
    ASSERT_TRUE(target);

    FakeHome home;
    const auto real = RealService::chosen();
    const auto stop = qScopeGuard([&] {
        if (real) {
            real->stop(home);
        }
    });
    std::string id;
    QString text;
    ASSERT_TRUE(finishedSession(home, id, text));

    Voice voice;
    voice.setAccessibility(Accessibility::system());
    voice.updateHotkey({{"last_session_id", id}});
    voice.recall(true);
    ASSERT_TRUE(waitUntil([&] { return !voice.working(); }, 30s));
    EXPECT_EQ(voice.message(), QStringLiteral("Last dictation inserted"));
    EXPECT_TRUE(printed(QStringLiteral("first: ") + text)) << output.toStdString();
}

TEST_F(InsertionEndToEnd, InsertLastRefusesWhenTheFocusMovedBeforeTheWorkerWasReady)
{
    if (RealService::chosen()) {
        GTEST_SKIP() << "the fake's worker scripts when it is ready";
    }
    const auto target = capture();
    ASSERT_TRUE(target);
    FakeHome home;
    home.installService();
    home.installWorker();
    json segment = {{"text", "late"}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    json data = {{"session", {{"id", "s1"}, {"state", "ready"}, {"segment_count", 1}, {"metadata", json::object()}}},
                 {"segments", json::array({segment})}};
    json rule = FakeHome::rule({"sessions", "window", "s1"}, {{"ok", true}, {"data", data}});
    rule["prefix"] = true;
    home.scenario(json::array({rule}));
    // The insertion worker takes a moment before it is ready; the user moves on meanwhile.
    home.workers({{"tovask.dictation_words", {{"echo", true}}},
                  {"tovask.native.text_insertion_worker",
                   {{"before", 1.5}, {"ready", "{\"event\":\"ready\"}\n"}, {"confirm", true}, {"ignoreTerm", true}}}});

    Voice voice;
    voice.setAccessibility(Accessibility::system());
    voice.updateHotkey({{"last_session_id", "s1"}});
    // Captured as the popover captures it, before the user asks.
    voice.captureTarget();
    ASSERT_TRUE(waitUntil([&] { return voice.target().has_value(); }, 10s));
    EXPECT_EQ(voice.target()->element(), target->element());
    voice.recall(true);
    ASSERT_TRUE(voice.working());
    focus("second");
    ASSERT_TRUE(waitUntil([&] { return !voice.working(); }, 30s));
    EXPECT_EQ(voice.message(),
              QStringLiteral("Couldn’t confirm insertion. Check the field before retrying or use Copy last."));
    // The worker logs what it read once its input is closed.
    ASSERT_TRUE(waitUntil([&] { return home.workerCalls().size() == 2; }));
    EXPECT_EQ(home.workerCalls()[1]["input"], "") << "text sent to a field that lost the focus";
    EXPECT_FALSE(output.contains(QStringLiteral("second: "))) << output.toStdString();
}

} // namespace
