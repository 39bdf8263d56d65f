// The permission probes against the real thing: a sound server and a session bus started
// here in a temporary folder, and keyboard devices laid out in a fixture tree.
#include "child.h"
#include "eventloop.h"
#include "platform/accessibilitybus.h"
#include "platform/accessibilityswitch.h"
#include "platform/inputdevices.h"
#include "platform/settingspane.h"
#include "platform/soundserver.h"
#include "pulseserver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Waits for a daemon's socket to appear; false when the daemon ends first or is too slow.
bool waitForSocket(Child &daemon, const fs::path &socket)
{
    QElapsedTimer clock;
    clock.start();
    // The socket is looked for before the daemon is asked after, so a socket already in place
    // returns true without any pause.
    while (!fs::exists(socket)) {
        // The 20 ms wait is both the pause between two looks and the check that the daemon still
        // runs. A daemon that dies on startup thus ends the loop within about 20 ms instead of
        // after the full 10 seconds.
        if (daemon.wait(std::chrono::milliseconds(20)) || clock.elapsed() > 10000) {
            return false;
        }
    }
    return true;
}

TEST(SoundServerProbe, ReadsSourcesAndTheDefaultSink)
{
    if (!installed("pulseaudio")) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    struct Case
    {
        const char *name;
        // One string per module, with its arguments after the name, as in "module-null-sink
        // sink_name=auto_null". An empty list starts a server without devices.
        std::vector<std::string> modules;
        // The braces in the table fill reachable, capture and playback in that order, so {true,
        // false, true} is a server that answers, has no microphone and has an output.
        SoundServer::Reading expected;
    };
    const std::vector<Case> cases = {
        {"no devices at all", {}, {true, false, false}},
        {"an output only: its monitor is not a microphone", {"module-null-sink"}, {true, false, true}},
        {"an output and a capture source", {"module-null-sink", "module-null-source"}, {true, true, true}},
        {"only the dummy output", {"module-null-sink sink_name=auto_null"}, {true, false, false}},
        {"a capture source, no output", {"module-null-source"}, {true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, gone at the end of the iteration, so the modules of one
        // case cannot show up in the reading of the next.
        const std::unique_ptr<PulseServer> server = PulseServer::start(c.modules);
        ASSERT_TRUE(server);
        const QString address = QStringLiteral("unix:") + QString::fromStdString(server->socket().string());
        // The modules are loaded before the socket opens; a few retries cover a slow start.
        SoundServer::Reading reading;
        // A default reading is an unreachable one and differs from every expected value here, so
        // at least one probe runs. The first goes out without a pause; the 49 others wait 100 ms
        // each, at most 4.9 seconds besides the probes themselves. When the wanted reading never
        // comes, the last one is left for the checks below.
        for (int attempt = 0; attempt < 50 && reading != c.expected; ++attempt) {
            QThread::msleep(attempt == 0 ? 0 : 100);
            reading = SoundServer::probe(address);
        }
        EXPECT_EQ(reading.reachable, c.expected.reachable);
        EXPECT_EQ(reading.capture, c.expected.capture);
        EXPECT_EQ(reading.playback, c.expected.playback);
    }
}

TEST(SoundServerProbe, NoServerOrASilentOneIsNotReachable)
{
    QTemporaryDir dir;
    // A default reading is what the probe has to return when it gets no answer, so both halves of
    // the test compare with it.
    const SoundServer::Reading none;
    EXPECT_EQ(SoundServer::probe(QStringLiteral("unix:") + dir.filePath(QStringLiteral("absent"))), none);

    // Accepts the connection and never says a word: the probe gives up at its limit.
    QLocalServer silent;
    // Nothing in this test reads from the socket or writes to it. The system queues the connection
    // on the listening socket, so connecting works and only the answer is missing.
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("silent"))));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(SoundServer::probe(QStringLiteral("unix:") + silent.fullServerName(), std::chrono::milliseconds(300)),
              none);
    // The bound lies far above the 300 ms limit, so a busy machine does not fail the test while a
    // probe that hangs still does.
    EXPECT_LT(clock.elapsed(), 5000) << "the probe must not hang on a server that does not answer";
}

// A session bus of our own; `services` is where activatable services are looked up.
class SessionBus final
{
public:
    // The folder holds the socket, the configuration and the daemon's home, so it must outlive the
    // bus. The file names are fixed, which leaves room for one bus per folder.
    SessionBus(const QTemporaryDir &dir, bool standardServices)
    {
        const QString socket = dir.filePath(QStringLiteral("bus"));
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the daemon is started and reads the file. Without standardServices no service folder is
        // named, so the bus has nothing it could start on demand.
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
            << "<listen>unix:path=" << socket.toStdString() << "</listen>"
            << (standardServices ? "<standard_session_servicedirs/>" : "")
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Its own home and runtime folder, and no way back to the session bus of whoever runs the tests.
        const std::string folder = dir.path().toStdString();
        // With --nofork the daemon stays the direct child, which the waits and the SIGTERM below
        // rely on. Services the bus starts inherit this environment; the memory backend keeps a
        // setting they change from being stored for good.
        m_daemon = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config.toStdString()},
            environmentWith({"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder + "/run",
                             "XDG_CONFIG_HOME=" + folder + "/config", "GSETTINGS_BACKEND=memory"},
                            {"HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "GSETTINGS_BACKEND=",
                             "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS="}));
        // A failed start is only noted here, as a constructor has no result to return; callers
        // check ready() before they connect.
        m_ready = waitForSocket(*m_daemon, socket.toStdString());
        // Qt keeps connections by name for the whole process and hands out the existing one when a
        // name comes up again. Counting up, setup-probe-1, setup-probe-2 and so on, gives each bus
        // its own connection.
        m_name = QStringLiteral("setup-probe-%1").arg(++s_count);
        m_address = QStringLiteral("unix:path=") + socket;
    }
    ~SessionBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        // A clean stop lets the accessibility bus it may have started see it go.
        m_daemon->signal(SIGTERM);
        m_daemon->wait(std::chrono::milliseconds(3000));
    }
    bool ready() const { return m_ready; }
    // The first call connects; later calls get the same connection back, because the name is the
    // same.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_name); }

private:
    static inline int s_count = 0;
    std::unique_ptr<Child> m_daemon;
    bool m_ready = false;
    QString m_name;
    QString m_address;
};

// A private session bus whose AT-SPI launcher starts on demand, as on a desktop.
class LauncherBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service file is what lets the bus start the launcher when it is first called. A skip
        // in SetUp also keeps the test body from running.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            !QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"))) {
            GTEST_SKIP() << "dbus-daemon or the AT-SPI bus launcher is not installed";
        }
        // The daemon's XDG_RUNTIME_DIR points to this folder, so it has to exist before the bus
        // starts.
        fs::create_directories(m_dir.filePath(QStringLiteral("run")).toStdString());
        m_bus = std::make_unique<SessionBus>(m_dir, true);
        ASSERT_TRUE(m_bus->ready());
        connection = m_bus->connection();
        ASSERT_TRUE(connection.isConnected());
    }

    // There is no default constructor; the empty name gives an unconnected placeholder until SetUp
    // assigns the real connection.
    QDBusConnection connection{QString()};

private:
    // Declared before the bus, so it is destroyed after it: the daemon is stopped before its
    // folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<SessionBus> m_bus;
};

TEST_F(LauncherBus, ProbeFollowsTheLaunchersSwitch)
{
    EXPECT_FALSE(AccessibilityBus::enabled(connection)) << "a fresh desktop has accessibility off";
    EXPECT_TRUE(AccessibilityBus::enable(connection));
    EXPECT_TRUE(AccessibilityBus::enabled(connection));
}

// The kept switch answers without asking the bus each time, so it has to hear the
// launcher's change when another program flips it.
TEST_F(LauncherBus, KeptSwitchFollowsTheLauncher)
{
    AccessibilitySwitch kept(connection);
    std::vector<bool> heard;
    QObject::connect(&kept, &AccessibilitySwitch::heardSwitched, &kept, [&heard](bool on) { heard.push_back(on); });
    // Its first question went out on construction; the answer comes through the loop.
    ASSERT_TRUE(waitUntil([&] { return kept.heard().has_value(); })) << "the first answer never came";
    // An optional without a value does not equal false, so this holds only for an answer that came
    // and said off.
    EXPECT_EQ(kept.heard(), false);
    // This goes to the bus directly and not through `kept`, which makes it the other program's
    // change.
    ASSERT_TRUE(AccessibilityBus::enable(connection));
    EXPECT_TRUE(waitUntil([&] { return kept.heard() == true; })) << "the switch turned on was not heard";
    EXPECT_EQ(heard, (std::vector<bool>{false, true})) << "the first answer and the change are told";
}

TEST(AccessibilityBusProbe, NoLauncherOrNoBusIsOff)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QTemporaryDir dir;
    // Without service folders nobody owns the launcher's name and nobody can be started for it, so
    // asking and switching both have to come back false.
    SessionBus bus(dir, false);
    ASSERT_TRUE(bus.ready());
    const QDBusConnection connection = bus.connection();
    ASSERT_TRUE(connection.isConnected());
    EXPECT_FALSE(AccessibilityBus::enabled(connection));
    EXPECT_FALSE(AccessibilityBus::enable(connection));

    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("absent")), QStringLiteral("setup-probe-nowhere"));
    EXPECT_FALSE(AccessibilityBus::enabled(nowhere));
    QDBusConnection::disconnectFromBus(QStringLiteral("setup-probe-nowhere"));
}

// /dev/input and /proc/bus/input/devices of a machine with a laptop keyboard, a USB
// keyboard and a mouse, below a temporary root.
class InputTree final
{
public:
    InputTree()
    {
        m_root = m_dir.path().toStdString();
        fs::create_directories(m_root / "dev/input/by-path");
        fs::create_directories(m_root / "proc/bus/input");
        // Empty regular files are enough, since the tests ask only whether a path is there and may
        // be read.
        for (const char *event : {"event3", "event5", "event6"}) {
            std::ofstream(m_root / "dev/input" / event) << "";
        }
        // The link targets are relative to by-path, so ../event3 is dev/input/event3. The USB
        // keyboard's event5 gets no link, which leaves the device list below as the only way to
        // find it.
        fs::create_symlink("../event3", m_root / "dev/input/by-path/platform-i8042-serio-0-event-kbd");
        fs::create_symlink("../event6", m_root / "dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse");
        // The event name stands at a different place in the two keyboards' handler lines, right
        // after kbd for event3 and after leds for event5. The mouse has no kbd handler.
        std::ofstream(m_root / "proc/bus/input/devices")
            << "I: Bus=0011 Vendor=0001 Product=0001 Version=ab83\n"
               "N: Name=\"AT Translated Set 2 keyboard\"\n"
               "H: Handlers=sysrq kbd event3 leds \n"
               "B: EV=120013\n\n"
               "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
               "N: Name=\"USB Keyboard\"\n"
               "H: Handlers=sysrq kbd leds event5 \n"
               "B: EV=120013\n\n"
               "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
               "N: Name=\"USB Optical Mouse\"\n"
               "H: Handlers=mouse0 event6 \n"
               "B: EV=17\n\n";
    }
    const fs::path &root() const { return m_root; }

private:
    QTemporaryDir m_dir;
    fs::path m_root;
};

TEST(InputDevicesProbe, FindsKeyboardsNotMice)
{
    InputTree tree;
    const auto found = InputDevices::keyboards(tree.root());
    // The order counts: the by-path link comes first, then the devices from the list. The laptop
    // keyboard appears twice, by its link and as event3.
    const std::vector<fs::path> expected = {tree.root() / "dev/input/by-path/platform-i8042-serio-0-event-kbd",
                                            tree.root() / "dev/input/event3", tree.root() / "dev/input/event5"};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(InputDevices::readable(tree.root()));
}

TEST(InputDevicesProbe, MissingKeyboardsAreNotReadable)
{
    InputTree tree;
    // Only the device files go. The link and the device list still name the keyboards, and event6
    // stays readable, so a mouse must not make up for them.
    fs::remove(tree.root() / "dev/input/event3");
    fs::remove(tree.root() / "dev/input/event5");
    EXPECT_FALSE(InputDevices::readable(tree.root())) << "a dangling link and listed but absent devices";

    QTemporaryDir empty;
    EXPECT_TRUE(InputDevices::keyboards(empty.path().toStdString()).empty());
    EXPECT_FALSE(InputDevices::readable(empty.path().toStdString()));
}

// Root opens any file, so a keyboard that only its group may read is tried as another user.
TEST(InputDevicesProbe, KeyboardOfAnotherGroupIsNotReadableForOthers)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    }
    InputTree tree;
    // A temporary folder is open to its owner alone. User 65534 has to pass through it, or both
    // runs would fail at the folder instead of at the devices.
    fs::permissions(tree.root().parent_path() / tree.root().filename(), fs::perms::owner_all | fs::perms::group_read |
                                                                            fs::perms::group_exec | fs::perms::others_read |
                                                                            fs::perms::others_exec);
    for (const char *event : {"event3", "event5"}) {
        const fs::path device = tree.root() / "dev/input" / event;
        // Group 0 owns the devices, and it is the group the second run is given.
        ASSERT_EQ(::chown(device.c_str(), 0, 0), 0);
        fs::permissions(device, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // The probe, run by this very test program as uid/gid 65534 without the group.
    const auto probeAs = [&](const QStringList &groups) {
        // Both runs use the same user and main group and differ only in the extra groups: none, or
        // group 0. With mode 0640 on the devices, that group alone decides between no and yes.
        QStringList arguments{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534")};
        arguments += groups.isEmpty() ? QStringList{QStringLiteral("--clear-groups")}
                                      : QStringList{QStringLiteral("--groups=") + groups.join(u',')};
        arguments += QStringList{QCoreApplication::applicationFilePath(),
                      QStringLiteral("--gtest_filter=InputDevicesProbe.ReportAsThisUser")};
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable carries the tree to the child and also keeps ReportAsThisUser from skipping
        // itself.
        environment.insert(QStringLiteral("TOVASK_INPUT_ROOT"), QString::fromStdString(tree.root().string()));
        child.setProcessEnvironment(environment);
        child.start(setpriv, arguments);
        child.waitForFinished(30000);
        return QString::fromUtf8(child.readAllStandardOutput());
    };
    const QString without = probeAs({});
    const QString with = probeAs({QStringLiteral("0")});
    // The line's beginning is missing when the child could not start or did not get as far as its
    // report. That says nothing about the probe, so the test is skipped.
    if (!without.contains(QStringLiteral("keyboard readable:"))) {
        GTEST_SKIP() << "this test program cannot be run by another user from where it is built";
    }
    EXPECT_TRUE(without.contains(QStringLiteral("keyboard readable: no")));
    EXPECT_TRUE(with.contains(QStringLiteral("keyboard readable: yes")));
}

// Run by the test above as another user: reports what the probe sees in the given tree.
TEST(InputDevicesProbe, ReportAsThisUser)
{
    const QByteArray root = qgetenv("TOVASK_INPUT_ROOT");
    if (root.isEmpty()) {
        GTEST_SKIP() << "run by KeyboardOfAnotherGroupIsNotReadableForOthers";
    }
    // The test above searches the child's output for this exact wording, so the two have to change
    // together.
    std::printf("keyboard readable: %s\n", InputDevices::readable(root.toStdString()) ? "yes" : "no");
    SUCCEED();
}

TEST(SettingsPaneTarget, PicksTheDesktopsToolIfAny)
{
    // Stands in for the search for programs: it returns a lookup that gives a tool's path, or an
    // empty string for one not in the map. The map is captured by value, so the lookup stays valid
    // after this call returns.
    const auto installed = [](std::map<QString, QString> tools) {
        return [tools](const QString &name) {
            const auto found = tools.find(name);
            return found == tools.end() ? QString() : found->second;
        };
    };
    const std::map<QString, QString> both = {{QStringLiteral("gnome-control-center"), QStringLiteral("/usr/bin/gcc-tool")},
                                             {QStringLiteral("systemsettings"), QStringLiteral("/usr/bin/ss")}};
    // Only the tool name with the 5 is present, so the case using it also shows that this name is
    // tried.
    const std::map<QString, QString> kdeOnly = {{QStringLiteral("systemsettings5"), QStringLiteral("/usr/bin/ss5")}};
    struct Case
    {
        const char *pane;
        const char *desktop;
        std::map<QString, QString> tools;
        // No value means that no settings tool has a fitting pane.
        std::optional<SettingsPane::Target> expected;
    };
    const SettingsPane::Target gnomeSound{QStringLiteral("/usr/bin/gcc-tool"), {QStringLiteral("sound")}};
    // The desktop may be a list parted by colons, as in ubuntu:GNOME, where one known entry is
    // enough. Screen capture leads to the sound pane, like the microphone. The last case shows
    // that a pane name without its Privacy_ prefix is not accepted, even with both tools present.
    const std::vector<Case> cases = {
        {"Privacy_Accessibility", "GNOME", both,
         SettingsPane::Target{QStringLiteral("/usr/bin/gcc-tool"), {QStringLiteral("universal-access")}}},
        {"Privacy_Accessibility", "KDE", both, SettingsPane::Target{QStringLiteral("/usr/bin/ss"), {QStringLiteral("kcm_access")}}},
        {"Privacy_Microphone", "ubuntu:GNOME", both, gnomeSound},
        {"Privacy_ScreenCapture", "GNOME", both, gnomeSound},
        // The other desktop's tool is better than the help.
        {"Privacy_Microphone", "GNOME", kdeOnly,
         SettingsPane::Target{QStringLiteral("/usr/bin/ss5"), {QStringLiteral("kcm_pulseaudio")}}},
        {"Privacy_Accessibility", "XFCE", {}, std::nullopt},
        {"Privacy_ScreenCapture", "", {}, std::nullopt},
        // No desktop has a switch for reading keyboards.
        {"Privacy_ListenEvent", "GNOME", both, std::nullopt},
        {"Privacy_Camera", "GNOME", both, std::nullopt},
        {"Accessibility", "GNOME", both, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pane) + " on " + c.desktop);
        EXPECT_EQ(SettingsPane::target(QString::fromUtf8(c.pane), QString::fromUtf8(c.desktop), installed(c.tools)),
                  c.expected);
    }
}

} // namespace
