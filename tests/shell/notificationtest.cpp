// Notifications from the tray, against fake notification servers on a session bus of the
// test's own that starts no service, so only the fakes ever own the notification name.
#include "fakenotifications.h"
#include "platform/desktopnotifier.h"
#include "privatebus.h"
#include "shellfixture.h"
#include "shell/menu.h"

#include <QDBusMessage>
#include <QElapsedTimer>

using nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

class PrivateBusEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(m_bus->start()) << "dbus-daemon did not start";
    }
    void TearDown() override { m_bus.reset(); }

private:
    std::unique_ptr<PrivateBus> m_bus;
};

[[maybe_unused]] const ::testing::Environment *const bus =
    ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

const json success = {{"stdout", R"({"ok":true,"data":{}})"}};

json sessionState(const std::string &id, const std::string &state)
{
    return FakeHome::rule({"sessions", "window", id, "--query", R"({"limit":1})"},
                          {{"ok", true}, {"data", {{"session", {{"state", state}}}}}});
}

QStringList actions(const QString &label)
{
    return {u"default"_s, QString(), u"open"_s, label};
}

} // namespace

class NotificationTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->registered()) << "no session bus, or the notification name is taken";
        menu->launch({u"Tovask"_s});
        idle();
    }

    void idle()
    {
        ASSERT_TRUE(waitUntil([this] { return !menu->voice().polling() && !menu->voice().working(); }));
    }
    // Lets the bus deliver whatever is on its way, then returns the notifications so far.
    const std::vector<FakeNotifications::Call> &settled(size_t expected)
    {
        waitUntil([this, expected] { return server->calls().size() >= expected; }, std::chrono::seconds(5));
        waitUntil([] { return false; }, std::chrono::milliseconds(200));
        return server->calls();
    }
    bool called(const std::string &line) const
    {
        const auto made = calls();
        return std::find(made.begin(), made.end(), line) != made.end();
    }
    void answer(std::vector<json> rules)
    {
        rules.push_back(success);
        home.scenario(rules);
    }
    // The user stops live session `id` from the panel.
    void stop(const QString &id)
    {
        menu->voice().setActive(id);
        answer({});
        menu->voice().control(u"stop"_s);
        idle();
    }

    std::unique_ptr<FakeNotifications> server = std::make_unique<FakeNotifications>();
    std::unique_ptr<Menu> menu = std::make_unique<Menu>(true);
};

TEST_F(NotificationTest, ASessionThatStopsByItselfOffersThePanel)
{
    Voice &voice = menu->voice();
    size_t expected = 0;
    for (const std::string state : {"failed", "interrupted"}) {
        SCOPED_TRACE(state);
        const std::string id = "s-" + state;
        voice.setActive(QString::fromStdString(id));
        answer({sessionState(id, state)});
        menu->tick();
        idle();
        EXPECT_FALSE(voice.active());
        EXPECT_EQ(voice.message(), u"Audio capture stopped. Check input access and the saved transcript."_s);

        const auto &shown = settled(++expected);
        ASSERT_EQ(shown.size(), expected);
        const FakeNotifications::Call &call = shown.back();
        EXPECT_EQ(call.summary, u"Live transcription stopped"_s);
        EXPECT_EQ(call.body, u"Audio capture ended early. The transcript so far is saved."_s);
        EXPECT_EQ(call.actions, actions(u"Open Tovask"_s));
        EXPECT_EQ(call.app, u"Tovask"_s);
        EXPECT_EQ(call.icon, u"app.tovask.Tovask"_s);
        EXPECT_EQ(call.hints.value(u"desktop-entry"_s).toString(), u"app.tovask.Tovask"_s);

        ASSERT_FALSE(menu->shown());
        server->invoke(call.id, state == "failed" ? u"open"_s : u"default"_s);
        EXPECT_TRUE(waitUntil([this] { return menu->shown(); }));
        menu->close();
        idle();
    }
}

TEST_F(NotificationTest, AStoppedSessionTellsWhenItsTranscriptIsReady)
{
    Voice &voice = menu->voice();
    stop(u"s1"_s);
    EXPECT_EQ(voice.finishing(), u"s1"_s);
    EXPECT_EQ(voice.message(), u"Stopped · Finishing your transcript"_s);
    EXPECT_TRUE(menu->pollTimerRunning());

    // While the transcript is made, the closed tray keeps asking; nothing is said yet.
    answer({sessionState("s1", "processing")});
    menu->tick();
    idle();
    EXPECT_TRUE(called(R"(sessions window s1 --query {"limit":1})"));
    EXPECT_EQ(voice.finishing(), u"s1"_s);
    EXPECT_TRUE(settled(0).empty());

    answer({sessionState("s1", "ready")});
    menu->tick();
    idle();
    EXPECT_FALSE(voice.finishing());
    const auto &shown = settled(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, u"Transcript ready"_s);
    EXPECT_EQ(shown[0].body, u"Your live transcription is ready to read."_s);
    EXPECT_EQ(shown[0].actions, actions(u"Open transcript"_s));

    // Nothing left to wait for: the idle tray stops asking.
    EXPECT_FALSE(menu->pollTimerRunning());
    const size_t before = calls().size();
    menu->tick();
    idle();
    EXPECT_EQ(calls().size(), before);

    server->invoke(shown[0].id, u"open"_s);
    EXPECT_TRUE(waitUntil([this] { return called("ui open s1"); }));
    idle();
    EXPECT_EQ(settled(1).size(), 1u);
}

TEST_F(NotificationTest, ASessionThatEndsOnTheServiceSideIsAwaitedToo)
{
    Voice &voice = menu->voice();
    struct Case
    {
        std::string state;
        bool readyAtOnce;
    };
    size_t expected = 0;
    for (const Case &c : {Case{"ready", true}, Case{"processing", false}}) {
        SCOPED_TRACE(c.state);
        const std::string id = "e-" + c.state;
        voice.setActive(QString::fromStdString(id));
        answer({sessionState(id, c.state)});
        menu->tick();
        idle();
        EXPECT_FALSE(voice.active());
        EXPECT_EQ(voice.recent(), QString::fromStdString(id));
        if (!c.readyAtOnce) {
            EXPECT_EQ(voice.finishing(), QString::fromStdString(id));
            EXPECT_EQ(settled(expected).size(), expected);
            answer({sessionState(id, "ready")});
            menu->tick();
            idle();
        }
        const auto &shown = settled(++expected);
        ASSERT_EQ(shown.size(), expected);
        EXPECT_EQ(shown.back().summary, u"Transcript ready"_s);
        EXPECT_FALSE(voice.finishing());
    }
}

TEST_F(NotificationTest, AFinishingSessionTheServiceNoLongerKnowsIsLetGo)
{
    Voice &voice = menu->voice();
    stop(u"gone"_s);
    answer({FakeHome::rule({"sessions", "window", "gone", "--query", R"({"limit":1})"},
                           {{"ok", false}, {"error", {{"message", "No such session"}}}}, 1)});
    menu->tick();
    idle();
    EXPECT_FALSE(voice.finishing());
    EXPECT_NE(voice.status(), u"Check connection"_s);
    // There is nothing left to finish.
    EXPECT_EQ(voice.message(), QString());
    EXPECT_TRUE(settled(0).empty());
}

TEST_F(NotificationTest, AHandedFileOpensItsTranscriptOrThePanel)
{
    struct Case
    {
        std::string name;
        json data;
        QString action;
        std::string opened; // the service call the action makes, or none: the panel opens
    };
    const std::vector<Case> cases = {
        {"with a session", {{"session_id", "f1"}}, u"Open transcript"_s, "ui open f1"},
        {"without one", json::object(), u"Open Tovask"_s, ""},
    };
    size_t expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer({{{"args", {"transcribe"}}, {"prefix", true}, {"stdout", json{{"ok", true}, {"data", c.data}}.dump()}}});
        menu->voice().importFile(u"/media/talks/interview “final”.m4a"_s);
        idle();
        const auto &shown = settled(++expected);
        ASSERT_EQ(shown.size(), expected);
        EXPECT_EQ(shown.back().summary, u"Transcribing a file"_s);
        EXPECT_EQ(shown.back().body, u"interview “final”.m4a"_s);
        EXPECT_EQ(shown.back().actions, actions(c.action));

        server->invoke(shown.back().id, u"default"_s);
        if (c.opened.empty()) {
            EXPECT_TRUE(waitUntil([this] { return menu->shown(); }));
            menu->close();
        } else {
            EXPECT_TRUE(waitUntil([this, &c] { return called(c.opened); }));
            EXPECT_FALSE(menu->shown());
        }
        idle();
    }
}

// A session started here is named by its title when its transcript is ready.
TEST_F(NotificationTest, TheReadyTranscriptIsNamedByItsTitle)
{
    Voice &voice = menu->voice();
    voice.setNextTitle(u"Design review & planning"_s);
    answer({{{"args", {"live", "start"}}, {"prefix", true}, {"stdout", R"({"ok":true,"data":{"session_id":"t1"}})"}}});
    voice.start();
    idle();
    ASSERT_EQ(voice.active(), u"t1"_s);
    answer({sessionState("t1", "ready")});
    menu->tick();
    idle();
    const auto &shown = settled(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, u"Transcript ready"_s);
    // The body may hold markup: the title is escaped.
    EXPECT_EQ(shown[0].body, u"Design review &amp; planning"_s);
    EXPECT_EQ(shown[0].actions, actions(u"Open transcript"_s));
}

TEST_F(NotificationTest, NothingIsSaidWhileThePanelIsOpen)
{
    Voice &voice = menu->voice();
    menu->show();
    idle();
    ASSERT_TRUE(menu->shown());
    voice.setActive(u"s1"_s);
    answer({sessionState("s1", "failed")});
    menu->tick();
    idle();
    EXPECT_FALSE(voice.active());
    EXPECT_EQ(voice.message(), u"Audio capture stopped. Check input access and the saved transcript."_s);

    voice.setActive(u"s2"_s);
    answer({sessionState("s2", "ready")});
    menu->tick();
    idle();
    EXPECT_FALSE(voice.active());
    EXPECT_TRUE(settled(0).empty());
}

TEST_F(NotificationTest, ActionsComeOnlyFromTheNotificationServer)
{
    Voice &voice = menu->voice();
    voice.setActive(u"s1"_s);
    answer({sessionState("s1", "failed")});
    menu->tick();
    idle();
    const auto &shown = settled(1);
    ASSERT_EQ(shown.size(), 1u);

    // Another program on the bus claims the user picked the action: ignored.
    const QString intruder = u"notification-intruder"_s;
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, intruder);
        QDBusMessage fake = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                       u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
        fake.setArguments({shown[0].id, u"default"_s});
        ASSERT_TRUE(other.send(fake));
        // A round trip after it: the claim has reached the bus before the connection goes.
        other.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                  u"org.freedesktop.DBus"_s, u"GetId"_s));
    }
    QDBusConnection::disconnectFromBus(intruder);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(menu->shown());

    // An id the tray never showed does nothing either; the real one still works.
    server->invoke(shown[0].id + 100, u"default"_s);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(menu->shown());
    server->invoke(shown[0].id, u"default"_s);
    EXPECT_TRUE(waitUntil([this] { return menu->shown(); }));
}

// The notifier on its own, against servers that come and go.
class NotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server->registered()) << "no session bus, or the notification name is taken"; }

    // Shows one notification whose action counts into `picked`; returns its id once the
    // server's answer is in.
    uint show(int &picked)
    {
        const size_t before = server->calls().size();
        notifier->notify(u"Your transcript is ready"_s, u"Standup"_s, u"Open transcript"_s, [&picked] { ++picked; });
        EXPECT_TRUE(waitUntil([&] { return server->calls().size() > before; }, std::chrono::seconds(5)));
        settle();
        return server->calls().back().id;
    }
    // Lets the bus deliver whatever is on its way.
    static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

    std::unique_ptr<FakeNotifications> server = std::make_unique<FakeNotifications>();
    std::unique_ptr<DesktopNotifier> notifier = std::make_unique<DesktopNotifier>();
};

// A server that leaves without closing its notifications, and a program that takes the
// name after it: the new owner's ids are its own, and none of them runs an old action.
TEST_F(NotifierTest, ActionsLeaveWithTheServerThatShowedThem)
{
    int old = 0;
    const uint id = show(old);
    server.reset();
    server = std::make_unique<FakeNotifications>();
    ASSERT_TRUE(server->registered());
    settle();
    server->invoke(id, u"default"_s);
    settle();
    EXPECT_EQ(old, 0) << "the new owner of the name ran an action of the one before";

    int fresh = 0;
    const uint again = show(fresh);
    EXPECT_EQ(again, id) << "the new server counts from the start";
    server->invoke(again, u"default"_s);
    EXPECT_TRUE(waitUntil([&] { return fresh == 1; }));
    EXPECT_EQ(old, 0);
}

TEST_F(NotifierTest, ClosedReplacedAndOldestNotificationsKeepNoAction)
{
    int closed = 0;
    const uint shut = show(closed);
    server->CloseNotification(shut);
    settle();
    server->invoke(shut, u"default"_s);
    settle();
    EXPECT_EQ(closed, 0) << "a closed notification ran its action";

    // The server hands an id out again: the notification it now names has its own action.
    int first = 0;
    int second = 0;
    const uint id = show(first);
    server->reuseFrom(id);
    ASSERT_EQ(show(second), id);
    server->invoke(id, u"open"_s);
    EXPECT_TRUE(waitUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);

    // Past the limit the oldest are forgotten, and closed so that nobody picks them.
    std::vector<int> picked(DesktopNotifier::actionLimit + 4);
    std::vector<uint> ids;
    for (int &count : picked) {
        ids.push_back(show(count));
    }
    EXPECT_EQ(server->closeRequests(), (std::vector<uint>{shut, ids[0], ids[1], ids[2], ids[3]}));
    server->invoke(ids.front(), u"default"_s);
    server->invoke(ids.back(), u"default"_s);
    EXPECT_TRUE(waitUntil([&] { return picked.back() == 1; }));
    EXPECT_EQ(picked.front(), 0);
}

// Without a notification server nothing is shown and everything else goes on as usual.
TEST(NotificationServerMissing, NothingBreaks)
{
    FakeHome home;
    home.installService();
    home.scenario(json::array({sessionState("s1", "failed"), success}));
    Menu menu(true);
    menu.launch({u"Tovask"_s});
    Voice &voice = menu.voice();
    ASSERT_TRUE(waitUntil([&voice] { return !voice.polling(); }));
    voice.setActive(u"s1"_s);
    menu.tick();
    ASSERT_TRUE(waitUntil([&voice] { return !voice.polling() && !voice.active(); }));
    EXPECT_EQ(voice.message(), u"Audio capture stopped. Check input access and the saved transcript."_s);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    menu.show();
    EXPECT_TRUE(menu.shown());
}
