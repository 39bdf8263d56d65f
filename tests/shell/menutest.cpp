/*
 * Tests of the tray application's shell: where the popover opens and when it closes, the tray
 * icon, polling, launch arguments, quitting, and handing a second launch over to the first. A
 * typical test launches a Menu, waits until its controller is idle, does what a user would do and
 * compares the visible state or the recorded commands. Menu(true) lives in a tray with a popover,
 * while Menu(false) has an ordinary window whose closing can end the application. The tests of a
 * reused panel draw it and compare it pixel by pixel with a newly built one.
 */
#include "fakeaccessibility.h"
#include "shellfixture.h"
#include "setup/helpwindow.h"
#include "shell/aboutwindow.h"
#include "shell/menu.h"
#include "shell/menupresentation.h"
#include "shell/panel.h"
#include "shell/popover.h"
#include "shell/settingsview.h"
#include "shell/singleinstance.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <future>

TEST(MenuPresentationTest, BodyLimitAndHeights)
{
    const QRectF screen(0, 0, 1440, 900);
    // Inputs of 150 and 20 both end at 60, so the limit has a floor, and 1000.7 gives 872, a whole
    // number.
    EXPECT_EQ(MenuPresentation(screen, 150).bodyHeightLimit, 60);
    EXPECT_EQ(MenuPresentation(screen, 1000.7).bodyHeightLimit, 872);
    EXPECT_EQ(MenuPresentation(screen, 20).bodyHeightLimit, 60);

    struct Case
    {
        double limit;
        bool settings;
        double height;
    };
    // The height is the smaller of the limit and a cap, 320 for the main view and 520 for the
    // settings: a limit of 872 gives 320 or 520, while 240 and 60 are below their caps and pass
    // through.
    for (const Case c : {Case{872, false, 320}, Case{872, true, 520}, Case{240, true, 240}, Case{60, false, 60}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(MenuPresentation::bodyHeight(c.limit, c.settings), c.height);
    }
}

// Only exactly the frame the popover was opened on keeps it open. No screen at all, one pixel more
// in width, or the same size at another position all dismiss it.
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
    // The usable area starts below a 30 pixel bar and ends at row 899.
    const QRect available(0, 30, 1440, 870);
    const QSize size(342, 402);
    struct Case
    {
        const char *name;
        QRect anchor;
        QPoint cursor;
        QPoint expected;
    };
    // The icon at 700 has its centre at 711, and half of 342 to the left gives 540. In the corner
    // that would run off the screen, so the panel stops at 1440 - 342 = 1098. For the icon at the
    // bottom the panel ends above it: 470 + 402 = 872, four pixels short of the icon's top at 876.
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
        // Holds for every case, so an expected position that was itself off the screen would be
        // caught too.
        EXPECT_TRUE(available.contains(QRect(at, size)));
    }
}

using PopoverKeysTest = ShellTest;

// A window that takes the keyboard while the pointer is elsewhere (focus follows the
// mouse: on its way from the icon, or overshooting the popover) leaves the popover open;
// with the pointer over the popover, the keyboard going elsewhere closes it. A keyboard
// that never comes back closes it after a while too.
TEST_F(PopoverKeysTest, KeyboardTakenWhileThePointerIsElsewhereLeavesItOpen)
{
    Popover popover(true);
    popover.setPanel(new Panel(*voice));
    QWidget other;
    // A small window at the left edge, well away from the popover under the icon, that serves only
    // to take the keyboard.
    other.setGeometry(0, 300, 200, 100);
    other.show();

    popover.present(QRect(700, 2, 24, 24), QPoint());
    ASSERT_TRUE(waitUntil([&] { return popover.isActiveWindow(); }));
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    QTest::qWait(200); // the close would be queued: let it run
    EXPECT_TRUE(popover.isVisible()) << "closed by a window the pointer crossed";

    // The pointer arrives and brings the keyboard back, overshoots into the other window,
    // which takes the keyboard, and comes back with it.
    QEvent enter(QEvent::Enter);
    // The pointer is played by sending Enter and Leave events to the popover, so the outcome does
    // not depend on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&popover, &enter);
    popover.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return popover.isActiveWindow(); }));
    QApplication::sendEvent(&popover, &leave);
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    QTest::qWait(200);
    EXPECT_TRUE(popover.isVisible()) << "closed by a window the pointer overshot into";
    QApplication::sendEvent(&popover, &enter);
    popover.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return popover.isActiveWindow(); }));

    // With the pointer over it, the keyboard going elsewhere is the user's doing: it closes.
    other.activateWindow();
    // The last event was Enter, without a Leave after it, which is the one difference from the two
    // steps above where the popover stayed.
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "the keyboard left and it stayed open";

    // Opened again, the pointer never comes: it closes once the travel is surely over.
    popover.present(QRect(700, 2, 24, 24), QPoint());
    ASSERT_TRUE(waitUntil([&] { return popover.isActiveWindow(); }));
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    QTest::qWait(200); // the close would be queued: let it run
    // The Enter from the previous opening must be forgotten by now; if it still counted, the
    // popover would already have closed as it did above.
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); }, std::chrono::seconds(5)));
}

TEST_F(PopoverKeysTest, TabGoesThroughThePanelInReadingOrderAndSpaceOrReturnPress)
{
    Popover popover(true);
    auto *panel = new Panel(*voice);
    popover.setPanel(panel);
    popover.present(QRect(700, 2, 24, 24), QPoint());
    ASSERT_TRUE(waitUntil([&] { return popover.isActiveWindow(); }));
    // The popover holds the keyboard itself at first: no control is marked yet.
    EXPECT_EQ(QApplication::focusWidget(), &popover);

    QStringList order;
    // There are nine stops in the main view, so twelve presses go round once and three further,
    // which also shows that the order wraps back to the gear.
    for (int i = 0; i < 12; ++i) {
        // Each key goes to whatever has the focus at that moment; the first goes to the popover
        // itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    // The names are joined into one string so that a failure prints both orders in full.
    EXPECT_EQ(order.join(u' ').toStdString(), (QStringList{QStringLiteral("settingsButton"), QStringLiteral("tovask.menu.minimize"),
                                  QStringLiteral("status"), QStringLiteral("source.microphone"),
                                  QStringLiteral("source.system"), QStringLiteral("source.both"),
                                  QStringLiteral("primary"), QStringLiteral("workspace"), QStringLiteral("openFile"),
                                  QStringLiteral("settingsButton"), QStringLiteral("tovask.menu.minimize"),
                                  QStringLiteral("status")}.join(u' ').toStdString()));

    // Space on the gear opens the settings view, Return on it goes back.
    auto *gear = panel->findChild<QWidget *>(QStringLiteral("settingsButton"));
    gear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gear, Qt::Key_Space);
    EXPECT_TRUE(panel->settings());
    // The gear keeps the focus after opening the settings, so Tab goes on from it: first to the
    // minimize control, then into the view that has just appeared.
    QTest::keyClick(gear, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("tovask.menu.minimize"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(panel->settingsView()->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->objectName().toStdString();
    gear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gear, Qt::Key_Return);
    EXPECT_FALSE(panel->settings());

    // Escape and Ctrl+M close it.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_M, Qt::ControlModifier}}) {
        SCOPED_TRACE(key);
        // Set back to 0 for each key, so that each has to dismiss exactly once by itself.
        dismissals = 0;
        QTest::keyClick(gear, key, modifiers);
        EXPECT_EQ(dismissals, 1);
    }
}

// Adds a tray Menu, built with the fixture, to ShellTest. Tests call launch() themselves because
// its arguments differ, and follow it with idle() before they count commands.
class MenuTest : public ShellTest
{
protected:
    // The controller of the menu under test reads this test's home.
    std::unique_ptr<Menu> menu = [] {
        // A member initialiser runs after the ShellTest constructor but before SetUp(), so
        // whatever the Menu reads while it is built must be in place by then.
        auto made = std::make_unique<Menu>(true);
        return made;
    }();

    // Counts only calls that are exactly "hotkey status"; other commands, such as a session query,
    // do not add to it.
    size_t statusPolls() const
    {
        const auto made = calls();
        return size_t(std::count(made.begin(), made.end(), "hotkey status"));
    }
    // Runs the event loop until neither a poll nor a command is under way. The assertion ends only
    // this helper when it fails, so the test itself carries on after it.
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
    // The setters are followed by change(), which announces the new state, before the symbol and
    // tooltip are read.
    v.change();
    EXPECT_EQ(menu->symbol(), QStringLiteral("record.circle.fill"));
    // While a session is live the tooltip names its source in place of the status text used when
    // idle.
    EXPECT_EQ(menu->tooltip(), QStringLiteral("Tovask · Mac audio"));
    v.setPaused(true);
    v.change();
    EXPECT_EQ(menu->symbol(), QStringLiteral("pause.circle.fill"));
}

namespace {

// Pixels of the icon at tray size, laid over `background`, that stand out from it.
struct IconReading
{
    // Both fields count pixels, out of 22 x 22 = 484, and one pixel can add to both.
    int visible = 0;
    int orange = 0;
};

// Draws the icon on a plain background and counts the pixels that can be told apart from it, which
// tests legibility without fixing the exact shape.
IconReading readOn(const QIcon &icon, const QColor &background)
{
    QImage tray(22, 22, QImage::Format_ARGB32);
    tray.fill(background);
    {
        // The inner block ends the painter before the pixels are read from the image it paints on.
        QPainter painter(&tray);
        painter.drawPixmap(0, 0, icon.pixmap(22));
    }
    IconReading reading;
    for (int y = 0; y < tray.height(); ++y) {
        for (int x = 0; x < tray.width(); ++x) {
            const QColor c = tray.pixelColor(x, y);
            // The comparison adds 1 or 0. On black, a grey of 128 has a lightness of about 0.5 and
            // counts, while one of 60, about 0.24, does not.
            reading.visible += std::abs(c.lightnessF() - background.lightnessF()) > 0.3f;
            // Orange needs strong red, middling green and little blue: 255, 128, 0 counts, while
            // white fails on green and blue and no grey can pass.
            reading.orange += c.redF() > 0.85f && c.greenF() > 0.3f && c.greenF() < 0.6f && c.blueF() < 0.3f;
        }
    }
    return reading;
}

// Sets just the two roles that make a theme light or dark here; the others keep the defaults of
// QPalette.
QPalette desktop(const QColor &text, const QColor &window)
{
    QPalette palette;
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

using TrayIconTest = ShellTest;

TEST_F(TrayIconTest, IdleCatReadsOnLightAndDarkTraysWithoutOrange)
{
    struct Case
    {
        const char *name;
        QPalette palette;
        QColor tray;
    };
    // A tray bar can have another brightness than the application's theme, so each palette is
    // tried on both black and white.
    const QPalette light = desktop(QColor(20, 20, 20), QColor(239, 239, 239));
    const QPalette dark = desktop(QColor(238, 238, 238), QColor(40, 40, 40));
    const std::vector<Case> cases = {
        {"light theme, dark bar", light, Qt::black},
        {"light theme, light bar", light, Qt::white},
        {"dark theme, dark bar", dark, Qt::black},
        {"dark theme, light bar", dark, Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IconReading reading = readOn(Menu::iconFor(*voice, c.palette), c.tray);
        // The cat covers about half of the square; a good part of it must stand out.
        EXPECT_GT(reading.visible, 60);
        EXPECT_EQ(reading.orange, 0);
    }

    voice->setActive(QStringLiteral("s1"));
    const IconReading live = readOn(Menu::iconFor(*voice, light), Qt::black);
    // The live symbol must show more than 60 orange pixels, where the idle one may have none.
    EXPECT_GT(live.orange, 60);
}

TEST_F(TrayIconTest, IdleCatGoesByTheSymbolicNameOnlyWhereTheThemeHasIt)
{
    QTemporaryDir share;
    ASSERT_TRUE(share.isValid());
    // The variable belongs to the whole process, so its value is kept and put back at the end for
    // the tests that follow.
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", share.path().toLocal8Bit());
    const QPalette light = desktop(QColor(20, 20, 20), QColor(239, 239, 239));
    EXPECT_TRUE(Menu::iconFor(*voice, light).name().isEmpty()) << "named before the icon is installed";

    const QString apps = share.filePath(QStringLiteral("icons/hicolor/scalable/apps"));
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile svg(apps + QStringLiteral("/app.tovask.Tovask-symbolic.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // A bare svg element is enough, because what matters is that a file of this name is there. It
    // draws nothing.
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    svg.close();
    // The lookup has to be made anew on each call: the name was missing a moment ago and must be
    // found now.
    const QIcon idle = Menu::iconFor(*voice, light);
    EXPECT_EQ(idle.name(), QStringLiteral("app.tovask.Tovask-symbolic"));
    // Trays that paint the icon themselves still get the ringed cat.
    EXPECT_GT(readOn(idle, Qt::black).visible, 60);
    // The installed file draws nothing, so pixels that stand out here come from the pictures the
    // icon carries itself.
    EXPECT_GT(readOn(idle, Qt::white).visible, 60);

    voice->setActive(QStringLiteral("s1"));
    const QIcon live = Menu::iconFor(*voice, light);
    EXPECT_TRUE(live.name().isEmpty()) << "the live symbols are pictures, orange";
    EXPECT_GT(readOn(live, Qt::black).orange, 60);
    qputenv("XDG_DATA_DIRS", saved);
}

TEST_F(MenuTest, PollsOnlyWhileShownOrLive)
{
    menu->launch({QStringLiteral("Tovask")});
    idle();
    // The one poll so far comes from the launch.
    EXPECT_EQ(statusPolls(), 1u);
    // Idle with the popover closed: no timer wakes the app.
    EXPECT_FALSE(menu->pollTimerRunning());

    // Calls the timer's work directly instead of waiting for it. Closed and without a session, it
    // must neither poll nor start the timer.
    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 1u);
    EXPECT_FALSE(menu->pollTimerRunning());

    menu->show();
    idle();
    EXPECT_TRUE(menu->shown());
    EXPECT_TRUE(menu->presentation().has_value());
    // Opening polls at once, before any tick, so the count goes from 1 to 2.
    EXPECT_EQ(statusPolls(), 2u);
    EXPECT_TRUE(menu->pollTimerRunning());
    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 3u);

    // A second show() while open closes the popover, as a second click on the tray icon would.
    menu->show();
    EXPECT_FALSE(menu->shown());
    EXPECT_FALSE(menu->presentation().has_value());
    EXPECT_FALSE(menu->pollTimerRunning());
    menu->voice().setActive(QStringLiteral("s1"));
    // A live session alone starts the timer although the popover is closed; the poll itself waits
    // for the next tick.
    EXPECT_TRUE(menu->pollTimerRunning());
    menu->tick();
    idle();
    EXPECT_EQ(statusPolls(), 4u);
    const auto made = calls();
    // With a session active, a tick asks for the session's window as well as the dictation status.
    EXPECT_NE(std::find(made.begin(), made.end(), R"(sessions window s1 --query {"limit":1})"), made.end());

    // The session ends: back to sleep.
    menu->voice().finish(QStringLiteral("s1"));
    EXPECT_FALSE(menu->pollTimerRunning());
}

TEST_F(MenuTest, DismissAndScreenChangesClose)
{
    menu->launch({QStringLiteral("Tovask"), QStringLiteral("--welcome")});
    EXPECT_TRUE(menu->shown());
    // The request goes through the controller, and the menu answers it by closing and dropping the
    // presentation it had stored for that opening.
    menu->voice().dismiss();
    EXPECT_FALSE(menu->shown());
    EXPECT_FALSE(menu->presentation().has_value());
}

TEST_F(MenuTest, OpeningCapturesWhereTheUserTypesAndClosingForgetsIt)
{
    // Shared with the controller, so the test can change the desktop after handing it over, as it
    // does further down.
    auto desktop = std::make_shared<FakeAccessibility>();
    const Accessibility::Application editor{":1.20", 4242};
    const Accessibility::Element field{":1.20", "/org/a11y/atspi/accessible/7"};
    desktop->show(editor, field);
    menu->voice().setAccessibility(desktop);
    menu->launch({QStringLiteral("Tovask")});
    idle();

    menu->show();
    // The target arrives after show() has returned, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return menu->voice().target().has_value(); }));
    EXPECT_EQ(menu->voice().target()->element(), field);
    menu->close();
    // Closing drops the target at once; a later opening must not find the field of an earlier one.
    EXPECT_FALSE(menu->voice().target());

    // Nothing to type into: opening still works, with no target.
    desktop->front.reset();
    menu->show();
    EXPECT_TRUE(menu->shown());
    idle();
    EXPECT_FALSE(menu->voice().target());
}

// The accessibility layer asks other programs, which may hang: the panel opens and
// answers while the question is still out, and the answer is taken when it comes.
TEST_F(MenuTest, OpeningDoesNotWaitForTheAccessibilityLayer)
{
    auto desktop = std::make_shared<FakeAccessibility>();
    const Accessibility::Application editor{":1.20", 4242};
    const Accessibility::Element field{":1.20", "/org/a11y/atspi/accessible/7"};
    desktop->show(editor, field);
    // The stall is longer than the limit of 1000 ms checked below, so a show() that waited for the
    // answer could not pass.
    desktop->stall = std::chrono::milliseconds(1500);
    menu->voice().setAccessibility(desktop);
    menu->launch({QStringLiteral("Tovask")});
    idle();

    QElapsedTimer clock;
    clock.start();
    menu->show();
    EXPECT_LT(clock.elapsed(), 1000) << "opening waited for the accessibility layer";
    EXPECT_TRUE(menu->shown());
    // No events have run since show(), so the answer cannot have been taken yet.
    EXPECT_FALSE(menu->voice().target());
    ASSERT_TRUE(waitUntil([&] { return menu->voice().target().has_value(); }));
    EXPECT_EQ(menu->voice().target()->element(), field);
}

TEST_F(MenuTest, LaunchFlags)
{
    struct Case
    {
        QStringList arguments;
        bool shown;
        bool restoring;
    };
    // --welcome opens the popover, but not together with --setup-voice. --use-either-option counts
    // only beside --setup-voice, so the second case leaves no request pending.
    const Case cases[] = {
        {{QStringLiteral("--welcome")}, true, false},
        {{QStringLiteral("--use-either-option"), QStringLiteral("--open-at-login")}, false, false},
        {{QStringLiteral("--setup-voice"), QStringLiteral("--welcome")}, false, false},
        {{QStringLiteral("--setup-voice"), QStringLiteral("--use-either-option")}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Launching happens once per Menu here, so each case gets a new one. The new one is built
        // before the assignment destroys the old.
        menu = std::make_unique<Menu>(true);
        // The first entry stands for the program name, as in an ordinary argument list.
        menu->launch(QStringList{QStringLiteral("Tovask")} + c.arguments);
        EXPECT_EQ(menu->shown(), c.shown);
        EXPECT_EQ(menu->voice().restoringOption(), c.restoring);
        // Withdraws the request before idle() runs events, so that no shortcut change follows from
        // it.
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

    EXPECT_TRUE(menu->voice().message().isEmpty());

    struct Busy
    {
        std::function<void(Voice &)> arrange;
        QString why;
    };
    const QString session = QStringLiteral("Stop the live transcription to quit Tovask.");
    const QString task = QStringLiteral("Tovask is busy. Quit again once it has finished.");
    const Busy busy[] = {
        {[](Voice &v) { v.setActive(QStringLiteral("s1")); }, session},
        {[](Voice &v) { v.setWorking(true); }, task},
        {[](Voice &v) { v.updateHotkey({{"recording_requested", true}}); }, task},
    };
    for (const Busy &b : busy) {
        // Closed first, so that finding it shown afterwards can only come from the refusal to
        // quit.
        menu->close();
        Voice &v = menu->voice();
        // Puts the controller back to idle before each case, so that a refusal has a single cause.
        v.setActive(std::nullopt);
        v.setWorking(false);
        v.setMessage(QString());
        v.updateHotkey(nlohmann::json::object());
        b.arrange(v);
        EXPECT_FALSE(menu->shouldTerminate());
        EXPECT_TRUE(menu->shown());
        // The opened panel's message line says why.
        EXPECT_EQ(v.message(), b.why);
        // The label is checked besides the controller's message, since the user sees only the
        // label.
        EXPECT_EQ(child<QLabel>(*menu->popover().panel(), "message")->text(), b.why);
    }
    // The application's own quit request goes through the same rule.
    menu->close();
    // The recording request of the last case still stands, so this quit is refused as well and the
    // panel opens again.
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &quit)); // taken by the menu
    EXPECT_TRUE(menu->shown());
}

TEST_F(MenuTest, WithoutATrayClosingTheWindowQuitsOnlyWhenIdle)
{
    menu = std::make_unique<Menu>(false);
    menu->launch({QStringLiteral("Tovask")});
    idle();
    ASSERT_TRUE(menu->shown()) << "without a tray the window opens at launch";

    // The minimize control and Escape put the window in the taskbar, never out of reach.
    menu->voice().dismiss();
    // Qt counts a minimized window as visible, so shown() has to look further than that to say
    // that the user cannot see it.
    EXPECT_TRUE(menu->popover().isVisible());
    EXPECT_FALSE(menu->shown());
    // From the minimized state show() restores the window; it closes it only when it is really
    // shown.
    menu->show();
    EXPECT_TRUE(menu->shown());
    EXPECT_FALSE(menu->popover().isMinimized());

    // During a live session the quit rule keeps the window, and the message says why.
    menu->voice().setActive(QStringLiteral("s1"));
    // QWidget::close() returns false when the window refuses the close event, which is how the
    // quit rule keeps it open.
    EXPECT_FALSE(menu->popover().close());
    EXPECT_TRUE(menu->shown());
    EXPECT_EQ(menu->voice().message(), QStringLiteral("Stop the live transcription to quit Tovask."));

    // Idle, closing the window ends the running application.
    menu->voice().setActive(std::nullopt);
    // The close has to happen while exec() is running, since a quit before it would not end it. A
    // timer of 0 fires as soon as the loop starts.
    QTimer::singleShot(0, menu.get(), [this] { menu->popover().close(); });
    // If closing does not end the application, this does after ten seconds with code 1, so the
    // test fails instead of hanging.
    QTimer::singleShot(10'000, menu.get(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(MenuTest, OpenFileClosesThePopoverBeforeTheChooser)
{
    menu->launch({QStringLiteral("Tovask"), QStringLiteral("--welcome")});
    idle();
    ASSERT_TRUE(menu->shown());
    bool chooserOverPopover = false;
    QFileDialog *chooser = nullptr;
    child(*menu->popover().panel(), "openFile")->click();
    // Looks through the top-level windows for a visible chooser and notes in the same moment
    // whether the popover is still open. Checked only later, a popover that closed after the
    // chooser appeared would pass unnoticed.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                chooser = dialog;
            }
        }
        chooserOverPopover = chooser && menu->shown();
        return chooser != nullptr;
    }));
    EXPECT_FALSE(chooserOverPopover);
    EXPECT_FALSE(menu->shown());
    // Dismisses the chooser as a user would with Cancel, so that it does not stay open into the
    // next test.
    chooser->reject();
}

TEST(SingleInstanceTest, SecondLaunchHandsItsArgumentsOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(name);
    // Nobody listens on the name yet, so the hand-over must report failure, which is how a launch
    // learns that it is the first.
    EXPECT_FALSE(first.handOver({QStringLiteral("nobody")}, 300));
    // A socket file left behind by a crashed instance does not block the next one.
    QFile stale(name);
    // An ordinary file takes the place of the leftover socket; listen() has to get past it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(first.listen());

    QStringList received;
    QObject::connect(&first, &SingleInstance::arrived, &first, [&](const QStringList &arguments) { received = arguments; });
    // The last argument has characters outside ASCII, so a lossy encoding on the way would show in
    // the comparison.
    const QStringList sent{QStringLiteral("Tovask"), QStringLiteral("--welcome"), QStringLiteral("ünïcode ·")};
    // Runs on another thread because handOver() blocks, while the first instance can only accept
    // the connection when this thread runs its event loop.
    auto second = std::async(std::launch::async, [&] { return SingleInstance(name).handOver(sent); });
    // Asks without blocking whether the other thread is done; calling get() right away would stop
    // the very loop that has to answer it.
    ASSERT_TRUE(waitUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(second.get());
    // The sender may be finished before the arguments are announced on this side, so their arrival
    // is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, sent);
}

namespace {

// Draws at twice the size, as on a high-density screen: a widget of 342 x 402 gives 684 x 804
// pixels. A new QImage holds undefined pixels, so it is filled first to make two pictures
// comparable.
QImage drawn(QWidget &widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace

TEST_F(MenuTest, ReopeningKeepsThePanelAndShowsWhatANewOneShows)
{
    // In a window of its own, which stays open while the test lets events run.
    Menu window(false);
    window.launch({QStringLiteral("Tovask")});
    ASSERT_TRUE(waitUntil([&window] { return !window.voice().polling() && !window.voice().working(); }));
    window.show();
    Panel *panel = window.popover().panel();
    ASSERT_NE(panel, nullptr);
    const double limit = panel->bodyHeightLimit();

    // Leave it in every state a user can: settings open, a message shown and selected,
    // the body scrolled, a control focused.
    panel->setSettings(true);
    // Two hundred characters, enough to wrap over several lines and make the body longer.
    window.voice().setMessage(QStringLiteral("word ").repeated(40));
    auto *body = panel->findChild<QScrollArea *>(QStringLiteral("body"));
    // The layout has to catch up with the long message first, or the scroll bar's maximum would
    // still be the old one.
    QCoreApplication::processEvents();
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    auto *message = panel->findChild<QLabel *>(QStringLiteral("message"));
    message->setSelection(0, 4);
    panel->findChild<QWidget *>(QStringLiteral("settingsButton"))->setFocus(Qt::TabFocusReason);
    window.close();
    // The controller's message is gone by the next opening.
    window.voice().setMessage(QString());
    ASSERT_TRUE(waitUntil([&window] { return !window.voice().polling() && !window.voice().working(); }));

    window.show();
    ASSERT_TRUE(window.shown());
    // It must be the same object: the pointers to the body and the message label taken above are
    // used again below.
    EXPECT_EQ(window.popover().panel(), panel);
    EXPECT_FALSE(panel->settings());
    EXPECT_EQ(panel->bodyHeightLimit(), limit);
    EXPECT_EQ(panel->focusWidget(), nullptr);
    EXPECT_FALSE(message->hasSelectedText());
    // One pass can post further layout and paint events, so several are run to let the panel
    // settle.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }

    Panel fresh(window.voice(), limit, false);
    // Lets the panel be shown and laid out like any other without putting a window on the screen.
    fresh.setAttribute(Qt::WA_DontShowOnScreen);
    fresh.show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(body->verticalScrollBar()->value(),
              fresh.findChild<QScrollArea *>(QStringLiteral("body"))->verticalScrollBar()->value());
    EXPECT_EQ(panel->size(), fresh.size());
    // QImage's == compares the contents, so any leftover focus mark, selection or text shows up as
    // a difference.
    EXPECT_TRUE(drawn(*panel) == drawn(fresh));

    // A shorter screen's limit, as a new panel for it would have.
    window.close();
    // reset() on the closed panel must give the size that building one with the same limit gives;
    // 60 is the lowest limit MenuPresentation hands out.
    panel->reset(60);
    Panel shorter(window.voice(), 60, false);
    EXPECT_EQ(panel->size(), shorter.size());
}

TEST_F(MenuTest, PanelIsReadyBeforeTheFirstOpeningAndShowsWhatChangedSince)
{
    // A tray app builds its panel once the start has settled, before anyone opens it.
    Menu tray(true);
    tray.launch({QStringLiteral("Tovask")});
    // The panel is built only after launch() has returned, so the wait covers its creation as well
    // as the first poll.
    ASSERT_TRUE(waitUntil([&tray] { return !tray.voice().polling() && tray.popover().panel() != nullptr; }));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(tray.shown());
    Panel *panel = tray.popover().panel();

    // What the panel painted ahead is out of date by the time the user opens it.
    tray.voice().setStatus(QStringLiteral("Changed while closed"));
    tray.voice().setNextTitle(QStringLiteral("Weekly planning"));
    tray.show();
    ASSERT_TRUE(tray.shown());
    // The panel prepared ahead is the one that opens; it is updated and not built again.
    EXPECT_EQ(tray.popover().panel(), panel);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // Built after both changes, so it shows the new status and title from the start and serves as
    // the measure for the prepared one.
    Panel fresh(tray.voice(), panel->bodyHeightLimit(), false);
    fresh.setAttribute(Qt::WA_DontShowOnScreen);
    fresh.show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(panel->size(), fresh.size());
    EXPECT_TRUE(drawn(*panel) == drawn(fresh));
    tray.close();
}

TEST_F(MenuTest, TrayMenuOffersHelpAndAbout)
{
    QStringList texts;
    for (const QAction *action : menu->itemMenu()->actions()) {
        texts << action->text();
    }
    // The empty entry is the separator, which is an action without text.
    EXPECT_EQ(texts, QStringList({QStringLiteral("Open Tovask"), QStringLiteral("Help"), QStringLiteral("About Tovask"),
                                  QString(), QStringLiteral("Quit Tovask")}));
    // Triggers the entry by its visible text. A text that matches nothing does nothing, and the
    // check on the window that follows then fails.
    const auto trigger = [this](const QString &text) {
        for (QAction *action : menu->itemMenu()->actions()) {
            if (action->text() == text) {
                action->trigger();
            }
        }
    };

    trigger(QStringLiteral("Help"));
    ASSERT_NE(HelpWindow::current(), nullptr);
    EXPECT_TRUE(HelpWindow::current()->isVisible());
    EXPECT_EQ(HelpWindow::current()->section(), QString());
    EXPECT_EQ(HelpWindow::current()->verticalScrollBar()->value(), 0);
    HelpWindow::current()->close();
    // Closed windows are deleted through a posted event, which no running event loop delivers
    // here, so it is sent by hand. Otherwise current() could still return the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    trigger(QStringLiteral("About Tovask"));
    AboutWindow *about = AboutWindow::current();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(child<QLabel>(*about, "version")->text(), QStringLiteral("Version ") + AboutWindow::version());
    EXPECT_FALSE(AboutWindow::version().isEmpty());
    EXPECT_FALSE(child<QLabel>(*about, "licence")->text().isEmpty());
    child(*about, "help")->click();
    ASSERT_NE(HelpWindow::current(), nullptr);
    // Opened from the About window, the help starts without a chosen section too, just as from the
    // tray menu.
    EXPECT_EQ(HelpWindow::current()->section(), QString());
    HelpWindow::current()->close();
    child(*about, "close")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AboutWindow::current(), nullptr);
}

// What the panel said about its own action is over once the popover closes; a message
// about the settings stays for the next opening.
TEST_F(MenuTest, PanelMessagesEndWhenThePopoverCloses)
{
    menu->launch({QStringLiteral("Tovask")});
    idle();
    Voice &v = menu->voice();
    menu->show();
    // The panel scope ties the message to this opening; the one below is set without a scope and
    // outlives the close.
    v.setMessage(QStringLiteral("Last dictation copied"), MessageScope::panel);
    menu->close();
    EXPECT_EQ(v.message(), QString());

    menu->show();
    v.setMessage(QStringLiteral("Check permissions."));
    menu->close();
    EXPECT_EQ(v.message(), QStringLiteral("Check permissions."));
    // Both openings started a poll, which should be finished before the fixture takes the menu
    // down.
    idle();
}
