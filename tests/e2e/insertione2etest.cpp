// "Insert last" against a real AT-SPI text field: a Qt window with two line edits in
// the private desktop session that insertion-session.sh sets up.
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"

#include <QProcess>
#include <QProcessEnvironment>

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
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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

TEST_F(InsertionEndToEnd, InsertLastTypesIntoTheField)
{
    const auto target = capture();
    ASSERT_TRUE(target);

    FakeHome home;
    home.installService();
    home.installWorker();
    json segment = {{"text", "hello from e2e"}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    json data = {{"session", {{"id", "s1"}, {"state", "ready"}, {"segment_count", 1}, {"metadata", json::object()}}},
                 {"segments", json::array({segment})}};
    home.scenario(json::array({[&] {
        json rule = FakeHome::rule({"sessions", "window", "s1"}, {{"ok", true}, {"data", data}});
        rule["prefix"] = true;
        return rule;
    }()}));
    // The vocabulary worker changes the text; the insertion worker types it through the
    // display it finds in the environment it is given.
    home.workers({{"tovask.dictation_words", {{"stdout", "Hello from e2e/Tovask"}}},
                  {"tovask.native.text_insertion_worker",
                   {{"ready", "{\"event\":\"ready\"}\n"}, {"type", true}, {"confirm", true}}}});

    Voice voice;
    voice.setAccessibility(Accessibility::system());
    voice.updateHotkey({{"last_session_id", "s1"}});
    voice.recall(true);
    ASSERT_TRUE(waitUntil([&] { return !voice.working(); }, 30s));
    EXPECT_EQ(voice.message(), QStringLiteral("Last dictation inserted"));
    EXPECT_TRUE(printed(QStringLiteral("first: Hello from e2e/Tovask"))) << output.toStdString();
}

TEST_F(InsertionEndToEnd, InsertLastRefusesWhenTheFocusMovedBeforeTheWorkerWasReady)
{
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
