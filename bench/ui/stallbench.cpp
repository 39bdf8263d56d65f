// How long the tray application's main thread stops answering while its panel opens and
// "Insert last" runs, on a desktop with 1, 10 and 50 GTK programs (or the counts given) on
// the accessibility bus, the one holding the keyboard stopped with SIGSTOP. Measured from
// outside, as a screen reader sees it: the application's main thread answers questions
// about its accessible widgets, so the longest wait for an answer is the longest stall;
// each question is a property read, a round trip of well under a millisecond. The same run
// without any GTK program is the baseline. Needs a display, a window manager, a tray host
// and the accessibility bus:
//   tests/e2e/session.sh --wm --tray --accessibility -- bench_stall [count...]
#include "accessibletree.h"
#include "fakehome.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    run.waitForFinished(10'000);
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

void pause(std::chrono::milliseconds span)
{
    std::this_thread::sleep_for(span);
}

// Asks the application over and over, on a connection of its own to the accessibility
// bus, for the name of its accessible root, which its main thread answers, and keeps the
// longest wait for an answer.
class Pinger
{
public:
    explicit Pinger(qint64 pid) : m_thread([this, pid] { run(pid); }) {}
    ~Pinger()
    {
        m_stop = true;
        m_thread.join();
    }
    Pinger(const Pinger &) = delete;
    Pinger &operator=(const Pinger &) = delete;

    std::chrono::microseconds longest() const { return std::chrono::microseconds(m_longest.load()); }
    // When the question that waited longest was asked.
    Clock::time_point longestAsked() const { return Clock::time_point(Clock::duration(m_longestAsked.load())); }
    // How many questions were answered.
    long long answers() const { return m_answers.load(); }

private:
    static QString owner(QDBusConnection &bus, qint64 pid)
    {
        const QDBusMessage children = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("/org/a11y/atspi/accessible/root"),
                                           QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")),
            QDBus::Block, 5000);
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty()) {
            return {};
        }
        const QDBusArgument list = children.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString name;
            QDBusObjectPath path;
            list.beginStructure();
            list >> name >> path;
            list.endStructure();
            QDBusMessage ask = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
            ask << name;
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().constFirst().toLongLong() == pid) {
                list.endArray();
                return name;
            }
        }
        list.endArray();
        return {};
    }

    void run(qint64 pid)
    {
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 5000);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
            return;
        }
        QDBusConnection bus =
            QDBusConnection::connectToBus(address.arguments().constFirst().toString(), QStringLiteral("stallbench"));
        QString name;
        while (name.isEmpty() && !m_stop) {
            name = owner(bus, pid);
            if (name.isEmpty()) {
                // Not on the bus yet; asked again without loading the bus meanwhile.
                std::this_thread::sleep_for(100ms);
            }
        }
        while (!m_stop) {
            QDBusMessage ask = QDBusMessage::createMethodCall(name, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            ask << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
            const auto sent = Clock::now();
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 10'000);
            const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                ++m_answers;
            }
            if (waited.count() > m_longest.load()) {
                m_longest = waited.count();
                m_longestAsked = sent.time_since_epoch().count();
            }
            std::this_thread::sleep_for(2ms);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("stallbench"));
    }

    std::atomic<bool> m_stop = false;
    std::atomic<long long> m_longest = 0;
    std::atomic<Clock::rep> m_longestAsked = 0;
    std::atomic<long long> m_answers = 0;
    std::thread m_thread;
};

// A desktop of `count` GTK entries; the last one gets the keyboard and is stopped.
class Neighbours
{
public:
    explicit Neighbours(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("zenity"),
                           {QStringLiteral("--entry"), QStringLiteral("--title=GTK %1").arg(i)});
            process->waitForStarted(10'000);
            m_processes.push_back(std::move(process));
        }
        if (count > 0) {
            // Until each is shown and on the bus.
            pause(std::chrono::milliseconds(2000 + 200 * count));
            const QString pid = QString::number(m_processes.back()->processId());
            const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), pid})
                                       .section(u'\n', 0, 0);
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            pause(500ms);
            ::kill(static_cast<pid_t>(m_processes.back()->processId()), SIGSTOP);
        }
    }
    ~Neighbours()
    {
        for (auto &process : m_processes) {
            ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished(5000);
        }
    }
    Neighbours(const Neighbours &) = delete;
    Neighbours &operator=(const Neighbours &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// One round: Tovask starts beside `count` GTK programs; its panel opens from the icon, the
// gear and "Insert last" are pressed, and the panel closes again. Returns the longest
// stall, or none when the round could not be driven.
std::optional<std::chrono::microseconds> round(const char *app, int count)
{
    const Neighbours desktop(count);
    QProcess tovask;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tovask.setProcessEnvironment(environment);
    tovask.start(QString::fromUtf8(app), {});
    if (!tovask.waitForStarted(10'000)) {
        std::fprintf(stderr, "bench_stall: %d GTK programs: Tovask did not start\n", count);
        return std::nullopt;
    }
    const QString pid = QString::number(tovask.processId());
    QString icon;
    for (int i = 0; i < 300 && icon.isEmpty(); ++i) {
        pause(100ms);
        icon = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid})
                   .section(u'\n', 0, 0);
    }
    std::optional<std::chrono::microseconds> stall;
    if (icon.isEmpty()) {
        std::fprintf(stderr, "bench_stall: %d GTK programs: no tray icon shown (%s)\n", count,
                     tovask.state() == QProcess::NotRunning
                         ? qPrintable(QStringLiteral("Tovask ended, status %1").arg(tovask.exitCode()))
                         : "Tovask still running");
    } else {
        pause(1s);
        AccessibleTree tree;
        Pinger pinger(tovask.processId());
        pause(1s);
        // What was done when, to tell which step the longest wait followed.
        std::vector<std::pair<QString, Clock::time_point>> steps{{QStringLiteral("the measure began"), Clock::now()}};
        const auto press = [&](const QString &name) {
            for (int i = 0; i < 300; ++i) {
                if (const auto at = tree.find(tovask.processId(), name)) {
                    steps.emplace_back(QStringLiteral("\"%1\" was clicked").arg(name), Clock::now());
                    xdotool({QStringLiteral("mousemove"), QString::number(at->center().x()),
                             QString::number(at->center().y()), QStringLiteral("click"), QStringLiteral("1")});
                    return true;
                }
                pause(100ms);
            }
            return false;
        };
        steps.emplace_back(QStringLiteral("the icon was clicked"), Clock::now());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                 QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
        if (!press(QStringLiteral("Settings")) || !press(QStringLiteral("Insert last"))) {
            std::fprintf(stderr, "bench_stall: %d GTK programs: the panel's buttons were not found (%s)\n", count,
                         tovask.state() == QProcess::NotRunning ? "Tovask ended" : "Tovask still running");
        } else {
            pause(6s);
            steps.emplace_back(QStringLiteral("Escape was pressed"), Clock::now());
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            pause(500ms);
            // Without answers the application never took part: no figure.
            if (pinger.answers() > 0) {
                stall = pinger.longest();
                const auto asked = pinger.longestAsked();
                const auto after = std::find_if(steps.rbegin(), steps.rend(),
                                                [asked](const auto &step) { return step.second <= asked; });
                std::fprintf(stderr, "bench_stall: %d GTK programs: the longest wait began %lld ms after %s\n", count,
                             static_cast<long long>(
                                 std::chrono::duration_cast<std::chrono::milliseconds>(asked - after->second).count()),
                             qPrintable(after->first));
            } else {
                std::fprintf(stderr, "bench_stall: %d GTK programs: Tovask never answered on the bus\n", count);
            }
        }
    }
    tovask.terminate();
    if (!tovask.waitForFinished(5000)) {
        tovask.kill();
        tovask.waitForFinished(5000);
    }
    return stall;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    FakeHome home;
    home.installService();
    home.installWorker();
    const json segment = {{"text", "hello"}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    const json data = {{"session", {{"id", "s1"}, {"state", "ready"}, {"segment_count", 1}, {"metadata", json::object()}}},
                       {"segments", json::array({segment})}};
    json transcript = FakeHome::rule({"sessions", "window", "s1"}, {{"ok", true}, {"data", data}});
    transcript["prefix"] = true;
    home.scenario(json::array(
        {FakeHome::rule({"hotkey", "status"},
                        {{"ok", true}, {"data", {{"listening", true}, {"enabled", true}, {"last_session_id", "s1"}}}}),
         transcript, json{{"stdout", R"({"ok":true,"data":{}})"}}}));
    home.workers({{"tovask.dictation_words", {{"stdout", "hello"}}},
                  {"tovask.native.text_insertion_worker", {{"ready", "{\"event\":\"ready\"}\n"}, {"confirm", true}}}});

    const auto baseline = round(TOVASK_APP, 0);
    if (!baseline) {
        std::fprintf(stderr, "bench_stall: the panel could not be driven\n");
        return 1;
    }
    std::printf("longest stall of the main thread while the panel opens and Insert last runs (budget 16 ms)\n");
    std::printf("  no GTK program (baseline)       %8.1f ms\n", double(baseline->count()) / 1000.0);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1, 10, 50};
    }
    for (const int count : counts) {
        const auto stall = round(TOVASK_APP, count);
        if (!stall) {
            std::printf("  %2d GTK programs, one stopped   not driven\n", count);
            continue;
        }
        std::printf("  %2d GTK programs, one stopped   %8.1f ms  (%.2f x baseline)\n", count,
                    double(stall->count()) / 1000.0, double(stall->count()) / double(std::max<long long>(1, baseline->count())));
    }
    return 0;
}
