#include "shellfixture.h"
#include "shell/menu.h"
#include "shell/menupresentation.h"
#include "shell/popover.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <future>

TEST(MenuPresentationTest, BodyLimitAndHeights)
{
    const QRectF screen(0, 0, 1440, 900);
    EXPECT_EQ(MenuPresentation(screen, 150).bodyHeightLimit, 60);
    EXPECT_EQ(MenuPresentation(screen, 1000.7).bodyHeightLimit, 872);
    EXPECT_EQ(MenuPresentation(screen, 20).bodyHeightLimit, 60);

    struct Case
    {
        double limit;
        bool settings;
        double height;
    };
    for (const Case c : {Case{872, false, 320}, Case{872, true, 520}, Case{240, true, 240}, Case{60, false, 60}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(MenuPresentation::bodyHeight(c.limit, c.settings), c.height);
    }
}

TEST(MenuPresentationTest, DismissesOnAnyOtherFrame)
{
    const MenuPresentation p(QRectF(0, 0, 1440, 900), 875);
    EXPECT_TRUE(p.shouldDismiss(std::nullopt));
    EXPECT_TRUE(p.shouldDismiss(QRectF(0, 0, 1441, 900)));
    EXPECT_TRUE(p.shouldDismiss(QRectF(1440, 0, 1440, 900)));
    EXPECT_FALSE(p.shouldDismiss(QRectF(0, 0, 1440, 900)));
}

TEST(PopoverTest, PlacesUnderTheIconInsideTheScreen)
{
    const QRect available(0, 30, 1440, 870);
    const QSize size(342, 402);
    struct Case
    {
        const char *name;
        QRect anchor;
        QPoint cursor;
        QPoint expected;
    };
    const Case cases[] = {
        {"centred under the icon", QRect(700, 2, 24, 24), {}, QPoint(540, 30)},
        {"icon in the right corner", QRect(1410, 2, 24, 24), {}, QPoint(1098, 30)},
        {"no icon geometry: at the cursor", QRect(), QPoint(100, 10), QPoint(0, 30)},
        {"panel at the bottom opens upwards", QRect(700, 876, 24, 24), {}, QPoint(540, 470)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = Popover::position(size, c.anchor, c.cursor, available);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(available.contains(QRect(at, size)));
    }
}

class MenuTest : public ShellTest
{
protected:
    // The controller of the menu under test reads this test's home.
    std::unique_ptr<Menu> menu = [] {
        auto made = std::make_unique<Menu>(true);
        return made;
    }();

    size_t statusPolls() const
    {
        const auto made = calls();
        return size_t(std::count(made.begin(), made.end(), "hotkey status"));
    }
    void idle()
    {
        ASSERT_TRUE(waitUntil([this] { return !menu->voice().polling() && !menu->voice().working(); }));
    }
};

TEST_F(MenuTest, SymbolAndTooltipFollowTheSession)
{
    menu->launch({QStringLiteral("Tovask")});
    idle();
    EXPECT_EQ(menu->symbol(), QStringLiteral("cat.fill"));
    EXPECT_EQ(menu->tooltip(), QStringLiteral("Tovask · ") + menu->voice().status());

    Voice &v = menu->voice();
    v.setSource(Source::system);
    v.setActive(QStringLiteral("s1"));
    v.change();
    EXPECT_EQ(menu->symbol(), QStringLiteral("record.circle.fill"));
    EXPECT_EQ(menu->tooltip(), QStringLiteral("Tovask · Mac audio"));
    v.setPaused(true);
    v.change();
    EXPECT_EQ(menu->symbol(), QStringLiteral("pause.circle.fill"));
}

TEST_F(MenuTest, PollsOnlyWhileShownOrLive)
{
    menu->launch({QStringLiteral("Tovask")});
    idle();
    EXPECT_EQ(statusPolls(), 1u);

    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 1u);

    menu->show();
    idle();
    EXPECT_TRUE(menu->shown());
    EXPECT_TRUE(menu->presentation().has_value());
    EXPECT_EQ(statusPolls(), 2u);
    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 3u);

    menu->show();
    EXPECT_FALSE(menu->shown());
    EXPECT_FALSE(menu->presentation().has_value());
    menu->voice().setActive(QStringLiteral("s1"));
    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 4u);
    const auto made = calls();
    EXPECT_NE(std::find(made.begin(), made.end(), R"(sessions window s1 --query {"limit":1})"), made.end());
}

TEST_F(MenuTest, DismissAndScreenChangesClose)
{
    menu->launch({QStringLiteral("Tovask"), QStringLiteral("--welcome")});
    EXPECT_TRUE(menu->shown());
    menu->voice().dismiss();
    EXPECT_FALSE(menu->shown());
    EXPECT_FALSE(menu->presentation().has_value());
}

TEST_F(MenuTest, LaunchFlags)
{
    struct Case
    {
        QStringList arguments;
        bool shown;
        bool restoring;
    };
    const Case cases[] = {
        {{QStringLiteral("--welcome")}, true, false},
        {{QStringLiteral("--use-either-option"), QStringLiteral("--open-at-login")}, false, false},
        {{QStringLiteral("--setup-voice"), QStringLiteral("--welcome")}, false, false},
        {{QStringLiteral("--setup-voice"), QStringLiteral("--use-either-option")}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        menu = std::make_unique<Menu>(true);
        menu->launch(QStringList{QStringLiteral("Tovask")} + c.arguments);
        EXPECT_EQ(menu->shown(), c.shown);
        EXPECT_EQ(menu->voice().restoringOption(), c.restoring);
        menu->voice().setRestoringOption(false);
        idle();
    }
}

TEST_F(MenuTest, QuitIsRefusedWhileBusyAndShowsThePanel)
{
    menu->launch({QStringLiteral("Tovask")});
    idle();
    EXPECT_TRUE(menu->shouldTerminate());
    EXPECT_FALSE(menu->shown());

    const std::function<void(Voice &)> busy[] = {
        [](Voice &v) { v.setActive(QStringLiteral("s1")); },
        [](Voice &v) { v.setWorking(true); },
        [](Voice &v) { v.updateHotkey({{"recording_requested", true}}); },
    };
    for (const auto &arrange : busy) {
        menu->close();
        Voice &v = menu->voice();
        v.setActive(std::nullopt);
        v.setWorking(false);
        v.updateHotkey(nlohmann::json::object());
        arrange(v);
        EXPECT_FALSE(menu->shouldTerminate());
        EXPECT_TRUE(menu->shown());
    }
    // The application's own quit request goes through the same rule.
    menu->close();
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &quit)); // taken by the menu
    EXPECT_TRUE(menu->shown());
}

TEST(SingleInstanceTest, SecondLaunchHandsItsArgumentsOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(name);
    EXPECT_FALSE(first.handOver({QStringLiteral("nobody")}, 300));
    // A socket file left behind by a crashed instance does not block the next one.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(first.listen());

    QStringList received;
    QObject::connect(&first, &SingleInstance::arrived, &first, [&](const QStringList &arguments) { received = arguments; });
    const QStringList sent{QStringLiteral("Tovask"), QStringLiteral("--welcome"), QStringLiteral("ünïcode ·")};
    auto second = std::async(std::launch::async, [&] { return SingleInstance(name).handOver(sent); });
    ASSERT_TRUE(waitUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(second.get());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, sent);
}
