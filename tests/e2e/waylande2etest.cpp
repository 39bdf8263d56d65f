// The tray application on a Wayland desktop: the real Tovask in a headless weston, with
// a StatusNotifier host of its own on a private session bus standing in for the panel.
// The app must start on the Wayland platform, register its item, and show the panel
// when the host activates the item.
#include "eventloop.h"
#include "fakehome.h"
#include "fakewatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The share of a weston screenshot in the panel's paper colour.
int paperPixels(const QString &folder)
{
    QProcess shot;
    shot.setWorkingDirectory(folder);
    shot.start(QStringLiteral("weston-screenshooter"), {});
    if (!shot.waitForFinished(15'000) || shot.exitCode() != 0) {
        return -1;
    }
    int count = -1;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.png")})) {
        const QImage image(QDir(folder).filePath(name));
        count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() == 255 && std::abs(c.green() - 250) <= 1 && std::abs(c.blue() - 243) <= 1;
            }
        }
        if (qEnvironmentVariableIsSet("TOVASK_KEEP_SHOTS")) {
            // The last one is kept, to look at.
            QFile::remove(qEnvironmentVariable("TOVASK_KEEP_SHOTS"));
            QFile::copy(QDir(folder).filePath(name), qEnvironmentVariable("TOVASK_KEEP_SHOTS"));
        }
        QFile::remove(QDir(folder).filePath(name));
    }
    return count;
}

// As a Wayland session starts it: no X display, no platform chosen; what it prints on
// standard error is kept for the test to read.
void start(QProcess &app)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(QStringLiteral(TOVASK_APP), {});
}

void stop(QProcess &app)
{
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

// Runs before a tray host is registered on the bus: the panel is an ordinary window, and
// the start prints nothing (no warning about a tray that is not there).
TEST(WaylandEndToEnd, WithoutATrayTheWindowOpensAndNothingIsPrinted)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        GTEST_SKIP() << "no Wayland compositor";
    }
    FakeHome home;
    home.installService();
    home.scenario(nlohmann::json::array({nlohmann::json{{"stdout", R"({"ok":true,"data":{}})"}}}));
    QTemporaryDir shots;
    QProcess app;
    start(app);
    ASSERT_TRUE(app.waitForStarted(10'000));
    int paper = 0;
    EXPECT_TRUE(waitUntil([&] { return (paper = paperPixels(shots.path())) > 342 * 250; }, 30s))
        << "no window without a tray: " << paper << " paper pixels";
    // The first poll has answered by the time the panel is painted; give the rest of the
    // start a moment to say anything it would.
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(app.readAllStandardError().toStdString(), "");
    stop(app);
}

// A service whose shortcut listens and which answers everything else with an empty reply.
void listeningService(FakeHome &home)
{
    home.installService();
    home.scenario(nlohmann::json::array(
        {FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", {{"listening", true}, {"enabled", true}}}}),
         nlohmann::json{{"stdout", R"({"ok":true,"data":{}})"}}}));
}

// A panel's StatusNotifier watcher on the session bus, for as long as it lives.
struct PanelWatcher
{
    explicit PanelWatcher(QDBusConnection &bus) : bus(bus)
    {
        hosted = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                        QDBusConnection::ExportAllProperties) &&
                 bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~PanelWatcher()
    {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    PanelWatcher(const PanelWatcher &) = delete;
    PanelWatcher &operator=(const PanelWatcher &) = delete;

    QDBusConnection &bus;
    FakeWatcher watcher;
    bool hosted = false;
};

// Asks the item behind `registration` (as the host reads it) to activate, as a click on the
// icon does.
QDBusMessage activate(QDBusConnection &bus, const QString &registration)
{
    const QString service = registration.startsWith(u'/') ? QString() : registration.section(u'/', 0, 0);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
    call << 1200 << 10;
    return bus.call(call, QDBus::Block, 10'000);
}

// A Wayland desktop whose service listens for the shortcut, with nothing on the screen yet.
class WaylandTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "no Wayland compositor";
        }
        ASSERT_TRUE(bus.isConnected());
        listeningService(home);
        // The window of the test before goes with its program, once the compositor has
        // drawn the desktop again.
        ASSERT_TRUE(waitUntil([&] { return paperPixels(shots.path()) == 0; }, 10s))
            << "the empty desktop already shows paper";
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeHome home;
    QTemporaryDir shots;
};

// The panel starts after the application, as at login with Open at login: the window the
// application opened without a tray gives way to the icon, which opens the panel.
TEST_F(WaylandTray, APanelThatStartsLaterGetsTheIcon)
{
    QProcess app;
    start(app);
    ASSERT_TRUE(app.waitForStarted(10'000));
    int paper = 0;
    ASSERT_TRUE(waitUntil([&] { return (paper = paperPixels(shots.path())) > 342 * 250; }, 30s))
        << "no window without a tray: " << paper << " paper pixels";

    PanelWatcher panel(bus);
    ASSERT_TRUE(panel.hosted);
    const FakeWatcher &watcher = panel.watcher;
    EXPECT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, 30s)) << "the late panel got no item";
    EXPECT_TRUE(waitUntil([&] { return paperPixels(shots.path()) == 0; }, 10s))
        << "the window stayed although the icon is there";
    if (!watcher.items().isEmpty()) {
        const QDBusMessage reply = activate(bus, watcher.items().constFirst());
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(waitUntil([&] { return (paper = paperPixels(shots.path())) > 342 * 250; }, 30s))
            << "the icon did not open the panel: " << paper << " paper pixels";
    }
    EXPECT_EQ(app.readAllStandardError().toStdString(), "");
    stop(app);
}

TEST_F(WaylandTray, StartsNativelyRegistersItsItemAndActivateShowsThePanel)
{
    PanelWatcher panel(bus);
    ASSERT_TRUE(panel.hosted);
    const FakeWatcher &watcher = panel.watcher;
    QProcess app;
    start(app);
    ASSERT_TRUE(app.waitForStarted(10'000));

    ASSERT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, 30s)) << "no item registered";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    EXPECT_TRUE(loaded.contains("libqwayland")) << "not on the Wayland platform";
    EXPECT_FALSE(loaded.contains("libqxcb"));
    EXPECT_EQ(app.state(), QProcess::Running);

    EXPECT_EQ(paperPixels(shots.path()), 0) << "the panel showed before it was asked for";

    const QDBusMessage reply = activate(bus, watcher.items().constFirst());
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    // The panel is 342 points wide and over 300 high: most of it is paper.
    int paper = 0;
    EXPECT_TRUE(waitUntil([&] { return (paper = paperPixels(shots.path())) > 342 * 250; }, 30s))
        << "the panel did not appear: " << paper << " paper pixels";
    // A normal start prints nothing.
    EXPECT_EQ(app.readAllStandardError().toStdString(), "");
    stop(app);
}

} // namespace
