// The tray application on sway, a wlroots desktop whose keyboard focus follows the mouse:
// the real Tovask natively on Wayland with waybar's tray as its StatusNotifier host, the
// fake service and worker, our Qt field window and a GTK program (zenity) beside it,
// driven by a virtual pointer and keyboard of our own. Where the windows are comes from
// sway's tree, where the tray icon is from a screenshot of the bar, and where the panel's
// controls are from the accessibility bus.
#include "accessibletree.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fieldwindowclient.h"

#include <QImage>
#include <QLineF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The size of the session's one output.
const QSize screen(1280, 800);
const QString appId = QStringLiteral("app.tovask.Tovask");
const QString inserted = QStringLiteral("Last dictation inserted");

struct View
{
    qint64 pid = 0;
    QString appId;
    QRect rect; // what the program draws, without sway's title bar and borders
    bool focused = false;
};

// Every window sway shows, tiled or floating.
QList<View> views()
{
    QProcess run;
    run.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!run.waitForFinished(10'000) || run.exitCode() != 0) {
        return {};
    }
    const json tree = json::parse(run.readAllStandardOutput().toStdString(), nullptr, false);
    QList<View> found;
    auto walk = [&](const json &node, auto &self) -> void {
        if (!node.is_object()) {
            return;
        }
        if (node.contains("pid") && node.value("visible", false)) {
            const json &outer = node["rect"];
            const json &inner = node["window_rect"];
            found.append({node.value("pid", qint64(0)), QString::fromStdString(node.value("app_id", std::string())),
                          QRect(outer.value("x", 0) + inner.value("x", 0), outer.value("y", 0) + inner.value("y", 0),
                                inner.value("width", 0), inner.value("height", 0)),
                          node.value("focused", false)});
        }
        for (const char *children : {"nodes", "floating_nodes"}) {
            if (node.contains(children)) {
                for (const json &child : node[children]) {
                    self(child, self);
                }
            }
        }
    };
    walk(tree, walk);
    return found;
}

std::optional<View> viewOf(qint64 pid)
{
    for (const View &view : views()) {
        if (view.pid == pid) {
            return view;
        }
    }
    return std::nullopt;
}

// The tray icon: what is drawn on the bar at the top of a screenshot in another colour
// than the bar's own, the tray being the bar's only module. The screenshot shows the
// pointer too: it must be elsewhere.
QRect trayIcon()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    QProcess grim;
    grim.start(QStringLiteral("grim"), {path});
    if (!grim.waitForFinished(10'000) || grim.exitCode() != 0) {
        return {};
    }
    const QImage image(path);
    if (image.isNull()) {
        return {};
    }
    const QRgb bar = image.pixel(0, 0);
    int height = 0;
    while (height < image.height() && image.pixel(0, height) == bar) {
        ++height;
    }
    QRect icon;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != bar) {
                icon |= QRect(x, y, 1, 1);
            }
        }
    }
    return icon;
}

// A pointer and keyboard made over the compositor's virtual-input protocols (see
// virtualinput.cpp). It lives as long as the test, so that the seat always has both.
class VirtualInput
{
public:
    VirtualInput()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TOVASK_E2E_INPUT),
                        {QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())});
    }
    ~VirtualInput()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    VirtualInput(const VirtualInput &) = delete;
    VirtualInput &operator=(const VirtualInput &) = delete;

    bool started() { return m_process.waitForStarted(10'000) && send(QStringLiteral("move 1 1")); }
    QPoint at() const { return m_at; }

    bool move(const QPoint &to)
    {
        m_at = to;
        return send(QStringLiteral("move %1 %2").arg(to.x()).arg(to.y()));
    }
    // Moves in small steps, the way a hand does, calling `step` after each.
    template <typename Step>
    bool glide(const QPoint &to, Step step)
    {
        const QPoint from = m_at;
        const int steps = std::max(1, int(QLineF(from, to).length() / 24));
        for (int i = 1; i <= steps; ++i) {
            if (!move(from + (to - from) * i / steps)) {
                return false;
            }
            step();
        }
        return true;
    }
    bool glide(const QPoint &to)
    {
        return glide(to, [] { waitUntil([] { return false; }, 10ms); });
    }
    bool click() { return send(QStringLiteral("click")); }
    bool key(const QString &keys) { return send(QStringLiteral("key ") + keys); }
    bool type(const QString &text)
    {
        for (const QChar c : text) {
            if (!key(c == u' ' ? QStringLiteral("space") : QString(c))) {
                return false;
            }
        }
        return true;
    }

private:
    // Each command is answered once the compositor has handled it.
    bool send(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QByteArray answer;
        waitUntil(
            [&] {
                if (m_process.canReadLine()) {
                    answer = m_process.readLine().trimmed();
                }
                return !answer.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            10s);
        if (answer != "ok") {
            ADD_FAILURE() << command.toStdString() << ": " << answer.toStdString();
        }
        return answer == "ok";
    }

    QProcess m_process;
    QPoint m_at;
};

class SwayEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SWAYSOCK")) {
            GTEST_SKIP() << "not in a sway session";
        }
        ASSERT_TRUE(tree.connected());
        ASSERT_TRUE(input.started()) << "no virtual pointer and keyboard";
        home.installService();
        home.installWorker();
        home.scriptLastDictation();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        ASSERT_TRUE(field.start(environment)) << "the field window never had the keyboard";

        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TOVASK_APP), {});
        ASSERT_TRUE(app.waitForStarted(10'000));
        ASSERT_TRUE(input.move(QPoint(0, screen.height() - 1)));
        ASSERT_TRUE(waitUntil([&] { return (icon = trayIcon()).isValid(); }, 30s)) << "no icon in waybar's tray";
    }

    void TearDown() override
    {
        for (QProcess *process : {&app, &gtk}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        field.stop();
    }

    void workers()
    {
        home.workers({{"tovask.dictation_words", {{"stdout", "Hello from e2e/Tovask"}}},
                      {"tovask.native.text_insertion_worker",
                       {{"ready", "{\"event\":\"ready\"}\n"}, {"type", true}, {"confirm", true}}}});
    }

    // zenity's entry, tiled beside the field window.
    ::testing::AssertionResult startGtk()
    {
        gtk.setProcessEnvironment(environment);
        gtk.start(QStringLiteral("zenity"),
                  {QStringLiteral("--entry"), QStringLiteral("--title=GTK target"), QStringLiteral("--text=Type here")});
        if (!gtk.waitForStarted(10'000) || !waitUntil([&] { return viewOf(gtk.processId()).has_value(); }, 30s)) {
            return ::testing::AssertionFailure() << "zenity's window did not appear";
        }
        return ::testing::AssertionSuccess();
    }

    std::optional<View> popover()
    {
        const std::optional<View> view = viewOf(app.processId());
        return view && view->appId == appId && view->rect.width() == 342 ? view : std::nullopt;
    }
    bool open() { return popover().has_value(); }
    bool closed() { return !open(); }
    bool focused(qint64 pid)
    {
        const std::optional<View> view = viewOf(pid);
        return view && view->focused;
    }

    // Into the window of `pid` from the bar above it; the keyboard follows (sway moves it
    // as the pointer enters a window, not while it moves inside one).
    ::testing::AssertionResult enter(qint64 pid)
    {
        const std::optional<View> view = viewOf(pid);
        if (!view) {
            return ::testing::AssertionFailure() << "no window of process " << pid;
        }
        input.move(QPoint(view->rect.center().x(), icon.center().y()));
        input.glide(view->rect.center());
        if (!waitUntil([&] { return focused(pid); }, 10s)) {
            return ::testing::AssertionFailure() << "the window under the pointer did not get the keyboard";
        }
        return ::testing::AssertionSuccess();
    }

    // Up into the bar, along it to the icon and a click there, as a user careful not to
    // cross another window does; the panel opens with the keyboard.
    ::testing::AssertionResult openFromTheIcon()
    {
        input.glide(QPoint(input.at().x(), icon.center().y()));
        input.glide(icon.center());
        input.click();
        if (!waitUntil([&] { return open() && focused(app.processId()); }, 15s)) {
            return ::testing::AssertionFailure() << "clicking the icon at " << icon.center().x() << ","
                                                 << icon.center().y() << " did not open the panel with the keyboard"
                                                 << (app.state() == QProcess::Running ? "" : ": Tovask is gone");
        }
        return ::testing::AssertionSuccess();
    }

    // The pointer from wherever it is to the middle of the panel; every window that had the
    // keyboard on the way is noted in `crossed`.
    ::testing::AssertionResult travelToThePanel(QList<qint64> *crossed = nullptr)
    {
        const std::optional<View> panel = popover();
        if (!panel) {
            return ::testing::AssertionFailure() << "the panel is not open";
        }
        input.glide(panel->rect.center(), [&] {
            for (const View &view : views()) {
                if (view.focused && crossed && !crossed->contains(view.pid)) {
                    crossed->append(view.pid);
                }
            }
        });
        if (!waitUntil([&] { return focused(app.processId()); }, 10s)) {
            return ::testing::AssertionFailure() << "the panel did not get the keyboard back";
        }
        return ::testing::AssertionSuccess();
    }

    // Clicks the shown control named `name` on the panel. The accessibility bus tells
    // where it is in the window (a Wayland client does not know where its window is on
    // the screen); sway tells where the window is.
    ::testing::AssertionResult press(const QString &name)
    {
        std::optional<QRect> control;
        std::optional<QRect> window;
        if (!waitUntil([&] { return (control = tree.find(app.processId(), name)).has_value(); }, 15s)) {
            return ::testing::AssertionFailure() << "no control named " << name.toStdString();
        }
        window = tree.find(app.processId(), QStringLiteral("Tovask"));
        const std::optional<View> panel = popover();
        if (!window || !panel) {
            return ::testing::AssertionFailure() << "the panel is not open";
        }
        input.glide(panel->rect.topLeft() + control->center() - window->topLeft());
        input.click();
        return ::testing::AssertionSuccess();
    }

    // Through the gear to "Insert last", from a panel the pointer has reached.
    ::testing::AssertionResult insertLast()
    {
        if (auto gear = press(QStringLiteral("Settings")); !gear) {
            return gear;
        }
        return press(QStringLiteral("Insert last"));
    }

    FakeHome home;
    QProcessEnvironment environment;
    AccessibleTree tree;
    VirtualInput input;
    FieldWindowClient field;
    QProcess gtk;
    QProcess app;
    QRect icon;
};

TEST_F(SwayEndToEnd, ThePanelStaysOpenWhileThePointerCrossesAWindowOnItsWayAndClosesOnEscapeOrAClickElsewhere)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    ASSERT_TRUE(startGtk());
    ASSERT_TRUE(enter(field.processId()));
    ASSERT_TRUE(openFromTheIcon());

    // From the icon at the top right to the panel in the middle, over zenity's window,
    // which takes the keyboard as the pointer crosses it.
    QList<qint64> crossed;
    ASSERT_TRUE(travelToThePanel(&crossed));
    EXPECT_TRUE(crossed.contains(gtk.processId())) << "the way to the panel crossed no other window";
    // Open for longer than the panel waits for a pointer on its way.
    EXPECT_FALSE(waitUntil([&] { return closed(); }, 3s)) << "the panel closed after the pointer arrived";
    EXPECT_TRUE(focused(app.processId()));

    input.key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "Escape did not close it";

    // Again, and a click into the field window closes it; the field has the keyboard.
    // (Once the pointer has reached the panel, the keyboard following it into another
    // window is taken as the user leaving: the panel is gone before the click lands.)
    ASSERT_TRUE(openFromTheIcon());
    ASSERT_TRUE(travelToThePanel());
    const std::optional<View> target = viewOf(field.processId());
    ASSERT_TRUE(target);
    input.glide(target->rect.topLeft() + QPoint(60, target->rect.height() / 2));
    input.click();
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "a click on another window did not close it";
    EXPECT_TRUE(waitUntil([&] { return field.where() == QStringLiteral("focus: first"); }, 15s));
}

TEST_F(SwayEndToEnd, InsertLastTypesIntoTheQtFieldWithWtype)
{
    workers();
    ASSERT_TRUE(enter(field.processId()));
    ASSERT_TRUE(waitUntil([&] { return field.where() == QStringLiteral("focus: first"); }, 15s));
    // The user types into the field first, with the virtual keyboard.
    ASSERT_TRUE(input.type(QStringLiteral("typed ")));
    ASSERT_TRUE(field.printed(QStringLiteral("first: typed "))) << field.output().toStdString();

    ASSERT_TRUE(openFromTheIcon());
    ASSERT_TRUE(travelToThePanel());
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(field.printed(QStringLiteral("first: typed Hello from e2e/Tovask"), 30s)) << field.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s));
    // The worker found the Wayland display in its environment.
    const std::vector<json> runs = home.workerCalls();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]["env"].value("WAYLAND_DISPLAY", std::string()), qgetenv("WAYLAND_DISPLAY").toStdString());
}

TEST_F(SwayEndToEnd, InsertLastTypesIntoAGtkEntryWithWtype)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    workers();
    ASSERT_TRUE(startGtk());
    ASSERT_TRUE(enter(gtk.processId()));
    ASSERT_TRUE(openFromTheIcon());
    ASSERT_TRUE(travelToThePanel());
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s));
    ASSERT_TRUE(waitUntil([&] { return focused(gtk.processId()); }, 15s));
    // Once the panel says the text is in, Escape gives the keyboard back to zenity, which
    // prints what its entry holds when Return accepts it.
    ASSERT_TRUE(openFromTheIcon());
    EXPECT_TRUE(waitUntil([&] { return tree.find(app.processId(), inserted).has_value(); }, 30s))
        << "the panel does not say " << inserted.toStdString();
    input.key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return closed() && focused(gtk.processId()); }, 15s));
    input.key(QStringLiteral("Return"));
    ASSERT_TRUE(gtk.waitForFinished(15'000));
    EXPECT_EQ(QString::fromUtf8(gtk.readAllStandardOutput()).trimmed(), QStringLiteral("Hello from e2e/Tovask"));
}

} // namespace
