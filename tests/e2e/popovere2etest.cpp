// The tray application as a user meets it: the real Tovask under a window manager that
// gives the focus on click (openbox), a tray host, the accessibility bus, a service and
// its workers, and a small window with two line edits to type into. Driven with xdotool;
// the panel's controls are found by name over the accessibility bus.
//
// The service is the fake, with scripted replies, or, when TOVASK_E2E_SERVICE names its
// environment (see RealService), the real service of service/ with a microphone that
// speaks: the last dictation is then said while Right Alt is held, and typed by the
// service itself before "Insert last" types it again. The cases that read what the fake
// was given run against the fake only.
#include "accessibletree.h"
#include "bridge/command.h"
#include "bridge/engine.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fieldwindowclient.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"
#include "realservice.h"
#include "scopedenvironment.h"
#include "spokenmicrophone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const QString inserted = QStringLiteral("Last dictation inserted");
const QString refused = QStringLiteral("Couldn’t confirm insertion. Check the field before retrying or use Copy last.");

// Runs xdotool with `arguments` and returns what it printed.
QString xdotool(const QStringList &arguments)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    run.waitForFinished(10'000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

// The on-screen rectangle of each visible window whose class (or, `by` "--name", title)
// is `name`.
QList<QRect> windows(const QString &name, const char *by = "--classname")
{
    QList<QRect> found;
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QString::fromLatin1(by), QStringLiteral("^%1$").arg(name)})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString shape = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QRect rect;
        for (const QString &line : shape.split(u'\n', Qt::SkipEmptyParts)) {
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QStringLiteral("X="))) {
                rect.moveLeft(value.toInt());
            } else if (line.startsWith(QStringLiteral("Y="))) {
                rect.moveTop(value.toInt());
            } else if (line.startsWith(QStringLiteral("WIDTH="))) {
                rect.setWidth(value.toInt());
            } else if (line.startsWith(QStringLiteral("HEIGHT="))) {
                rect.setHeight(value.toInt());
            }
        }
        found.append(rect);
    }
    return found;
}


// Where the visible window titled `title` is; invalid when there is none.
QRect named(const QString &title)
{
    const QList<QRect> found = windows(QRegularExpression::escape(title), "--name");
    return found.isEmpty() ? QRect() : found.constFirst();
}

void move(const QPoint &to)
{
    xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

void click(const QPoint &at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void key(const QString &name)
{
    xdotool({QStringLiteral("key"), name});
}

// Switches the desktop's accessibility on or off, as its settings do.
bool switchAccessibility(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 10'000).type() == QDBusMessage::ReplyMessage;
}

class PopoverEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.connected());
        if (!accessibleAtStart) {
            ASSERT_TRUE(switchAccessibility(false));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!accessibleAtStart) {
            // A Qt program joins the accessibility bus only when it is on at its start, where
            // GTK ones join it whatever the switch says; both Qt programs here (Tovask, whose
            // panel the test finds over the bus, and the field) are put on it as GTK ones are.
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        if (real) {
            microphone = SpokenMicrophone::start();
            if (!microphone) {
                GTEST_SKIP() << "the real service's microphone needs pulseaudio, flite and paplay";
            }
            // Tovask passes the sound server on to the service, and so do the test's commands.
            sound.emplace(ScopedEnvironment::Values{{"PULSE_SERVER", microphone->address()}});
            environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(microphone->address()));
            real->install(home);
        } else {
            scriptFake();
        }

        ASSERT_TRUE(field.start(environment)) << "the target window never became active";
        std::optional<Recipient> target;
        ASSERT_TRUE(!accessibleAtStart ||
                    waitUntil([&] { return (target = Recipient::capture(Accessibility::system())).has_value(); }, 20s))
            << "the target field is not on the accessibility bus";

        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TOVASK_APP), {});
        ASSERT_TRUE(app.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return icon().isValid(); }, 30s)) << "no tray icon";
    }

    // The fake's replies: dictation on, and "s1" the last dictation.
    void scriptFake()
    {
        home.installService();
        home.installWorker();
        home.scriptLastDictation();
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000)) {
                app.kill();
                app.waitForFinished(5000);
            }
        }
        field.stop();
        if (real) {
            real->stop(home);
        }
        // The desktop the next test finds.
        EXPECT_TRUE(switchAccessibility(true));
    }

    // The last dictation, in `said` as "Insert last" will type it. The fake has it
    // scripted; the real service hears it: dictation switched on as the settings switch it,
    // the field "second" focused, Right Alt held while the microphone says a sentence. The
    // service types it there before it counts as the last dictation; the field "first"
    // has the keyboard again afterwards.
    ::testing::AssertionResult dictate(QString &said)
    {
        if (!real) {
            workers();
            said = QStringLiteral("Hello from e2e/Tovask");
            return ::testing::AssertionSuccess();
        }
        const Json::Value status = Engine::run(Command::hotkeySet(false, false, false, std::nullopt));
        if (!Json::boolean(status, "listening").value_or(false)) {
            return ::testing::AssertionFailure() << "the service does not listen: " << status.dump();
        }
        tell("focus second");
        if (!waitUntil([&] { return where() == QStringLiteral("focus: second"); }, 15s)) {
            return ::testing::AssertionFailure() << "the second field did not get the keyboard";
        }
        const qsizetype before = field.output().size();
        xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_R")});
        std::this_thread::sleep_for(300ms);
        microphone->say("The quick brown fox jumps over the lazy dog.");
        std::this_thread::sleep_for(500ms);
        xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_R")});
        // Finished: the last dictation, recognised and typed.
        Json::Value finished;
        const auto done = [&] {
            finished = Engine::run(Command::hotkeyStatus());
            const auto state = Json::text(finished, "effective_state");
            return finished.contains("last_session_id") && state != "processing" && state != "inserting";
        };
        if (!waitUntil(done, 120s)) {
            return ::testing::AssertionFailure() << "the dictation did not finish: " << RealService::log(home);
        }
        // What the field said it holds after that, read as its output arrives.
        const QString prefix = QStringLiteral("second: ");
        const auto typed = [&] {
            const QStringList lines = field.output().mid(before).split(u'\n', Qt::SkipEmptyParts);
            const auto last =
                std::find_if(lines.crbegin(), lines.crend(), [&](const QString &l) { return l.startsWith(prefix); });
            said = last == lines.crend() ? QString() : last->mid(prefix.size());
            return !said.isEmpty();
        };
        waitUntil(typed, 10s);
        // Heard well enough to tell it is the sentence; the service's own tests judge the
        // recognition by word error rate.
        if (!said.contains(QStringLiteral("fox"), Qt::CaseInsensitive) ||
            !said.contains(QStringLiteral("lazy dog"), Qt::CaseInsensitive)) {
            return ::testing::AssertionFailure() << "misheard: " << said.toStdString() << "\n" << field.output().toStdString() << "\n"
                                                 << finished.dump() << "\n" << RealService::log(home);
        }
        tell("focus first");
        if (!waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s)) {
            return ::testing::AssertionFailure() << "the first field did not get the keyboard back";
        }
        return ::testing::AssertionSuccess();
    }

    // The vocabulary worker changes the text; the insertion worker types it into the
    // focused field through the display it finds in its environment, once Tovask agrees.
    // `stubborn`: it outlives a refusal long enough to log what it read.
    void workers(bool stubborn = false)
    {
        home.workers({{"tovask.dictation_words", {{"stdout", "Hello from e2e/Tovask"}}},
                      {"tovask.native.text_insertion_worker",
                       {{"ready", "{\"event\":\"ready\"}\n"},
                        {"type", true},
                        {"confirm", true},
                        {"ignoreTerm", stubborn}}}});
    }

    // The desktop's default application for transcripts and folders, found by the real
    // xdg-open from this home: a program that notes what it was asked to show.
    void installViewer()
    {
        namespace fs = std::filesystem;
        const fs::path program = home.path() / "show.sh";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << (home.path() / "shown").string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directories(home.path() / ".local/share/applications");
        std::ofstream(home.path() / ".local/share/applications/test-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << program.string() << " %f\n";
        std::ofstream mimeapps(home.path() / ".config/mimeapps.list");
        mimeapps << "[Default Applications]\n";
        for (const char *kind : {"text/plain", "text/markdown", "inode/directory"}) {
            mimeapps << kind << "=test-viewer.desktop\n";
        }
    }
    // What the viewer was asked to show, oldest first.
    QStringList shown() const
    {
        QFile file(QString::fromStdString((home.path() / "shown").string()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // The text of the file the viewer was last asked to show.
    QString lastShown() const
    {
        const QStringList paths = shown();
        QFile file(paths.isEmpty() ? QString() : paths.constLast());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The tray icon: the small window of the application that the tray host holds.
    QRect icon()
    {
        for (const QRect &rect : windows(QStringLiteral("Tovask"))) {
            if (rect.width() < 64 && rect.height() < 64) {
                return rect;
            }
        }
        return {};
    }
    // The popover: the application's visible window as wide as the panel.
    QRect popover()
    {
        for (const QRect &rect : windows(QStringLiteral("Tovask"))) {
            if (rect.width() == 342) {
                return rect;
            }
        }
        return {};
    }
    bool open() { return popover().isValid(); }
    // A menu of the panel: another visible window of the application.
    bool menuOpen()
    {
        const QList<QRect> shown = windows(QStringLiteral("Tovask"));
        return std::any_of(shown.begin(), shown.end(),
                           [](const QRect &r) { return r.width() != 342 && r.width() >= 64; });
    }
    bool closed() { return !open(); }

    void clickIcon() { click(icon().center()); }
    ::testing::AssertionResult openPopover()
    {
        clickIcon();
        if (!waitUntil([&] { return open(); }, 15s)) {
            return ::testing::AssertionFailure() << "clicking the icon did not open the popover";
        }
        // It takes the keyboard: the field window is no longer the active one.
        if (!waitUntil([&] { return where() == QStringLiteral("focus: none"); }, 15s)) {
            return ::testing::AssertionFailure() << "the popover did not take the keyboard";
        }
        return ::testing::AssertionSuccess();
    }
    // Clicks the shown control named `name` in the application's windows, once it can be
    // used when `enabled` asks for that.
    ::testing::AssertionResult press(const QString &name, bool enabled = false)
    {
        std::optional<QRect> at;
        if (!waitUntil([&] { return (at = tree.find(app.processId(), name, enabled)).has_value(); }, 15s)) {
            return ::testing::AssertionFailure() << "no usable control named " << name.toStdString();
        }
        click(at->center());
        return ::testing::AssertionSuccess();
    }
    bool shows(const QString &name) { return tree.find(app.processId(), name).has_value(); }

    bool printed(const QString &line, std::chrono::milliseconds timeout = 20s) { return field.printed(line, timeout); }
    void tell(const char *command) { field.tell(command); }
    // Which field of the target window has the keyboard ("focus: first"), as it says.
    QString where() { return field.where(); }

    // Opens the popover, goes to the settings view and clicks "Insert last".
    ::testing::AssertionResult insertLast()
    {
        if (auto opened = openPopover(); !opened) {
            return opened;
        }
        if (auto gear = press(QStringLiteral("Settings")); !gear) {
            return gear;
        }
        // Usable once the panel has heard of the last dictation.
        return press(QStringLiteral("Insert last"), true);
    }
    // The panel's message, read by opening the popover; closes it again.
    ::testing::AssertionResult message(const QString &text)
    {
        if (auto opened = openPopover(); !opened) {
            return opened;
        }
        const bool found = waitUntil([&] { return shows(text); }, 15s);
        key(QStringLiteral("Escape"));
        waitUntil([&] { return closed(); }, 15s);
        return found ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "the panel does not say " << text.toStdString();
    }

    // Whether the desktop's accessibility is on when the programs start.
    bool accessibleAtStart = true;
    const std::optional<RealService> real = RealService::chosen();
    std::unique_ptr<SpokenMicrophone> microphone;
    std::optional<ScopedEnvironment> sound;
    FakeHome home;
    AccessibleTree tree;
    FieldWindowClient field;
    QProcess app;
};

TEST_F(PopoverEndToEnd, InsertLastThroughTheGearTypesIntoTheFieldTheUserWasIn)
{
    QString said;
    ASSERT_TRUE(dictate(said));
    // Opened and closed twice first, once with the icon and once with Escape.
    ASSERT_TRUE(openPopover());
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "clicking the icon again did not close it";
    ASSERT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s));
    ASSERT_TRUE(openPopover());
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "Escape did not close it";
    ASSERT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s));

    // The user types into the field in between.
    xdotool({QStringLiteral("type"), QStringLiteral("typed ")});
    ASSERT_TRUE(printed(QStringLiteral("first: typed ")));

    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(printed(QStringLiteral("first: typed ") + said, 30s)) << field.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s));
    EXPECT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s))
        << "the field does not have the keyboard again";
    EXPECT_TRUE(message(inserted));

    // Once more, straight away.
    ASSERT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s));
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(printed(QStringLiteral("first: typed ") + said + said, 30s)) << field.output().toStdString();
    EXPECT_TRUE(message(inserted));
}

TEST_F(PopoverEndToEnd, ALiveSessionAndAnImportFromThePanelComeBackWithTheirWords)
{
    if (!real) {
        GTEST_SKIP() << "the fake's scripted replies cannot follow a session through its states; demo_e2e presses "
                        "the same buttons against the demo service";
    }
    installViewer();
    // A live session from the microphone: started, spoken to, stopped; its transcript shown.
    ASSERT_TRUE(openPopover());
    ASSERT_TRUE(press(QStringLiteral("Start transcribing"), true));
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Stop & save")); }, 30s)) << "the session did not start";
    microphone->say("The quick brown fox jumps over the lazy dog.");
    ASSERT_TRUE(press(QStringLiteral("Stop & save"), true));
    ASSERT_TRUE(press(QStringLiteral("Last transcript"), true));
    ASSERT_TRUE(waitUntil([&] { return shown().size() == 1; }, 60s)) << RealService::log(home);
    // Shown at once, while the session may still be finishing: the file fills as it does.
    EXPECT_TRUE(waitUntil([&] { return lastShown().contains(QStringLiteral("lazy dog"), Qt::CaseInsensitive); }, 120s))
        << lastShown().toStdString();

    // A spoken file imported through the chooser: transcribed, and shown once it is ready.
    const std::filesystem::path wav = home.path() / "said.wav";
    speak("Please call Stella and ask her to bring these things.", wav);
    if (!open()) {
        ASSERT_TRUE(openPopover());
    }
    ASSERT_TRUE(press(QStringLiteral("Open file"), true));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("Open file")).isValid(); }, 15s)) << "no file chooser";
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QString::fromStdString(wav.string())});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return shown().size() == 2; }, 120s)) << RealService::log(home);
    EXPECT_TRUE(lastShown().contains(QStringLiteral("Stella"), Qt::CaseInsensitive)) << lastShown().toStdString();
}

TEST_F(PopoverEndToEnd, FocusMovedWhileThePopoverWasOpenIsRefusedAndNothingIsTyped)
{
    if (real) {
        GTEST_SKIP() << "reads what the fake worker was given";
    }
    workers(true);
    ASSERT_TRUE(openPopover());
    // The target window moves its own focus to the other field meanwhile.
    tell("move second");
    ASSERT_TRUE(printed(QStringLiteral("moved")));
    ASSERT_TRUE(press(QStringLiteral("Settings")));
    ASSERT_TRUE(press(QStringLiteral("Insert last")));
    ASSERT_TRUE(waitUntil([&] { return home.workerCalls().size() == 2; }, 30s));
    EXPECT_EQ(home.workerCalls()[1]["input"], "") << "text sent to a field that lost the focus";
    EXPECT_TRUE(message(refused));
    EXPECT_FALSE(field.output().contains(QStringLiteral("first: "))) << field.output().toStdString();
    EXPECT_FALSE(field.output().contains(QStringLiteral("second: "))) << field.output().toStdString();
}

// Other people's programs on the accessibility bus: a GTK entry (zenity's) beside our own
// Qt field, one of them stopped while it holds the keyboard.
class GtkNeighbour
{
public:
    GtkNeighbour()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("zenity"),
                        {QStringLiteral("--entry"), QStringLiteral("--title=GTK target"), QStringLiteral("--text=Type here")});
    }
    ~GtkNeighbour()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    GtkNeighbour(const GtkNeighbour &) = delete;
    GtkNeighbour &operator=(const GtkNeighbour &) = delete;

    bool started() { return m_process.waitForStarted(10'000); }
    // Its entry, once it has the keyboard and is on the accessibility bus.
    std::optional<Accessibility::Element> focused()
    {
        std::optional<Recipient> target;
        waitUntil(
            [&] {
                target = Recipient::capture(Accessibility::system());
                return target && target->app().pid == m_process.processId();
            },
            30s);
        return target && target->app().pid == m_process.processId() ? std::optional(target->element()) : std::nullopt;
    }
    void stop() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }
    // What its entry holds: zenity prints it when its dialog is accepted.
    QString accepted()
    {
        key(QStringLiteral("Return"));
        m_process.waitForFinished(15'000);
        return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
    }

private:
    QProcess m_process;
};

TEST_F(PopoverEndToEnd, InsertLastTypesIntoAGtkField)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    QString said;
    ASSERT_TRUE(dictate(said));
    GtkNeighbour gtk;
    ASSERT_TRUE(gtk.started());
    const auto entry = gtk.focused();
    ASSERT_TRUE(entry) << "the GTK entry never had the keyboard on the accessibility bus";
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s));
    // Typed before the panel is opened again to read its message, which takes the keyboard.
    const auto holds = [&] {
        return tree.text(QString::fromStdString(entry->bus), QString::fromStdString(entry->path)) == said;
    };
    EXPECT_TRUE(waitUntil(holds, 30s)) << "the GTK entry never held the dictation";
    EXPECT_TRUE(message(inserted));
    EXPECT_EQ(gtk.accepted(), said);
}

TEST_F(PopoverEndToEnd, AStoppedProgramHoldingTheKeyboardCostsARefusalNotAFrozenApp)
{
    if (real) {
        GTEST_SKIP() << "reads what the fake worker was given";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    GtkNeighbour gtk;
    ASSERT_TRUE(gtk.started());
    const auto entry = gtk.focused();
    ASSERT_TRUE(entry);
    workers();
    gtk.stop();

    // Opened and closed ten times, each answered at once.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        clickIcon();
        ASSERT_TRUE(waitUntil([&] { return open(); }, 30s)) << "the popover did not open";
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Settings")); }, 30s)) << "the panel does not answer";
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "Escape did not close it";
    }

    // Insert last ends without typing anything into the stopped program, within the
    // deadlines, and the panel still answers afterwards.
    ASSERT_TRUE(insertLast());
    // Refused before any worker, or the insertion worker given nothing: both are fine.
    waitUntil([&] { return home.workerCalls().size() >= 2; }, 10s);
    EXPECT_TRUE(home.workerCalls().size() < 2 || home.workerCalls()[1]["input"] == "")
        << "text sent to a stopped program";
    if (open()) {
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s));
    }
    clickIcon();
    EXPECT_TRUE(waitUntil([&] { return open() && shows(QStringLiteral("Settings")); }, 15s))
        << "the panel no longer answers";
    gtk.resume();
}

// Tovask starting on a desktop crowded with GTK programs: it talks to each of them over a
// connection of their own, which its accessibility thread alone serves. It stays up, its
// panel opens and answers, and "Insert last" ends, beside all of them.
TEST_F(PopoverEndToEnd, StartedAmongACrowdOfGtkProgramsThePanelAnswers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10'000));
    constexpr int crowdSize = 40;
    std::vector<std::unique_ptr<GtkNeighbour>> crowd;
    for (int i = 0; i < crowdSize; ++i) {
        crowd.push_back(std::make_unique<GtkNeighbour>());
        ASSERT_TRUE(crowd.back()->started());
    }
    EXPECT_TRUE(waitUntil([&] { return windows(QStringLiteral("GTK target"), "--name").size() == crowdSize; }, 60s))
        << "the GTK programs did not all show their windows";
    app.start(QStringLiteral(TOVASK_APP), {});
    ASSERT_TRUE(app.waitForStarted(10'000));
    waitUntil([&] { return icon().isValid() || app.state() == QProcess::NotRunning; }, 30s);
    ASSERT_EQ(app.state(), QProcess::Running) << "Tovask ended as it started";
    ASSERT_TRUE(icon().isValid()) << "no tray icon";
    workers();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(insertLast());
        waitUntil([&] { return closed(); }, 15s);
        if (open()) {
            key(QStringLiteral("Escape"));
            ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s));
        }
        ASSERT_EQ(app.state(), QProcess::Running) << "Tovask ended";
    }
    clickIcon();
    EXPECT_TRUE(waitUntil([&] { return open() && shows(QStringLiteral("Settings")); }, 15s))
        << "the panel no longer answers";
    EXPECT_EQ(app.state(), QProcess::Running) << "Tovask ended";
}

// Accessibility switched on while Tovask and the user's programs already run, as the setup
// window asks the user to.
class AccessibilitySwitchedOnLater : public PopoverEndToEnd
{
protected:
    AccessibilitySwitchedOnLater() { accessibleAtStart = false; }
};

TEST_F(AccessibilitySwitchedOnLater, InsertLastTypesIntoTheProgramsThatRanBefore)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty()) {
        GTEST_SKIP() << "zenity is not installed";
    }
    workers();
    GtkNeighbour gtk;
    ASSERT_TRUE(gtk.started());
    // Tovask has been opened once while accessibility was off (and closed with the icon:
    // an Escape that comes before the popover has the keyboard would end zenity).
    ASSERT_TRUE(openPopover());
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return closed(); }, 15s));

    ASSERT_TRUE(switchAccessibility(true));
    ASSERT_TRUE(gtk.focused()) << "the GTK entry never had the keyboard on the accessibility bus";
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s));
    EXPECT_TRUE(message(inserted));
    EXPECT_EQ(gtk.accepted(), QStringLiteral("Hello from e2e/Tovask"));

    // And into the Qt field.
    tell("focus first");
    ASSERT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: first"); }, 15s));
    ASSERT_TRUE(insertLast());
    EXPECT_TRUE(printed(QStringLiteral("first: Hello from e2e/Tovask"), 30s)) << field.output().toStdString();
    EXPECT_TRUE(message(inserted));
}

// The pointer's way to the popover and beyond crosses the window the user was typing in.
// Where the focus follows the mouse, that window takes the keyboard each time the pointer
// rests on it; the popover stays open all the same, and a click there closes it. Where the
// focus follows clicks, only the click moves the keyboard.
TEST_F(PopoverEndToEnd, ThePointerCrossingAnotherWindowLeavesItOpenAndAClickThereClosesIt)
{
    const QRect target = named(QStringLiteral("Insertion target"));
    ASSERT_TRUE(target.isValid());
    ASSERT_TRUE(openPopover());
    const QRect panel = popover();
    // Resting on each a little longer than the window manager waits before it moves the
    // keyboard (openbox: 200 ms).
    const auto rest = [] { waitUntil([] { return false; }, 600ms); };
    for (const char *way : {"on its way from the icon", "overshooting the popover"}) {
        SCOPED_TRACE(way);
        move(target.center());
        rest();
        EXPECT_TRUE(open()) << "closed as the pointer crossed another window";
        move(panel.center());
        rest();
        EXPECT_TRUE(open());
    }
    EXPECT_TRUE(waitUntil([&] { return where() == QStringLiteral("focus: none"); }, 15s))
        << "the popover did not get the keyboard back";
    click(target.center());
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "a click on another window left it open";
    EXPECT_TRUE(waitUntil([&] { return where() != QStringLiteral("focus: none"); }, 15s))
        << "the clicked window does not have the keyboard";
}

TEST_F(PopoverEndToEnd, QuickClicksOutsideCloseItAndClicksInsideDoNot)
{
    ASSERT_TRUE(openPopover());
    // A click on the panel's title, then one on the gear: still open, and it acted on both.
    const QRect panel = popover();
    click(panel.topLeft() + QPoint(80, 33));
    ASSERT_TRUE(press(QStringLiteral("Settings")));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Back")); }, 15s));
    EXPECT_TRUE(open());
    // The microphone menu takes the keyboard for a moment; the popover stays, and the first
    // Escape closes only the menu.
    ASSERT_TRUE(press(QStringLiteral("Dictation mic")));
    ASSERT_TRUE(waitUntil([&] { return menuOpen(); }, 15s)) << "the microphone menu did not open";
    EXPECT_TRUE(open());
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !menuOpen(); }, 15s));
    EXPECT_TRUE(open());

    // An instantaneous click on another window.
    const QRect other = named(QStringLiteral("Insertion target"));
    ASSERT_TRUE(other.isValid());
    ASSERT_FALSE(other.intersects(panel));
    click(other.center());
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "a click on another window did not close it";

    // And one on the bare desktop, which moves no focus under this window manager.
    ASSERT_TRUE(openPopover());
    click(QPoint(8, 790));
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "a click on the desktop did not close it";
}

} // namespace

namespace {

TEST_F(PopoverEndToEnd, KeyboardEscapeTabSpaceAndCtrlM)
{
    ASSERT_TRUE(openPopover());
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "Escape did not close it";

    // The first Tab reaches the gear; Space presses it.
    ASSERT_TRUE(openPopover());
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Back")) && shows(QStringLiteral("Insert last")); }, 15s))
        << "Tab then Space did not open the settings view";
    key(QStringLiteral("ctrl+m"));
    EXPECT_TRUE(waitUntil([&] { return closed(); }, 15s)) << "Ctrl+M did not close it";
}

TEST_F(PopoverEndToEnd, EscapeAndCtrlWCloseTheVocabularyAndSetupWindows)
{
    struct Case
    {
        const char *button;
        const char *title;
        const char *key;
    };
    const Case cases[] = {
        {"Vocabulary", "Tovask · Vocabulary", "Escape"},
        {"Vocabulary", "Tovask · Vocabulary", "ctrl+w"},
        {"Check permissions", "Set up Tovask", "Escape"},
        {"Check permissions", "Set up Tovask", "ctrl+w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.key);
        const QString title = QString::fromUtf8(c.title);
        ASSERT_TRUE(openPopover());
        ASSERT_TRUE(press(QStringLiteral("Settings")));
        ASSERT_TRUE(press(QString::fromUtf8(c.button)));
        ASSERT_TRUE(waitUntil([&] { return named(title).isValid(); }, 15s)) << "the window did not open";
        ASSERT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                                               .trimmed() == title; },
                              15s))
            << "the window did not get the keyboard";
        key(QString::fromUtf8(c.key));
        EXPECT_TRUE(waitUntil([&] { return !named(title).isValid(); }, 15s)) << "the window stayed open";
    }
}

} // namespace
