// The application beside a minimal Qt tray application (baselinetray.cpp) in the same run:
// - the vocabulary window at 10, 64, 128 and 256 words, as the longest single stretch the
//   main thread spent handling one event (what delays the next frame; the budget is
//   16 ms): showing it (the first time, again, and again after the file changed), a search
//   keystroke, clearing the search, opening a word, saving an edit, deleting a word,
//   adding one;
// - what the user sees, timed from outside both programs by the X server's events (part
//   "popover" or "start"): from the start to the tray icon mapped and first exposed, and
//   from a click on the icon to the popover (the baseline's small window) mapped and first
//   exposed, the first opening of a fresh process and later ones;
// - idle wake-ups over a minute, popover closed and open, both programs side by side.
//
// Run it where a tray host is, for the start, the openings and the closed-popover wake-ups:
//   tests/e2e/session.sh --tray -- build/default/bench/ui/bench_ui [idle seconds [part...]]
#include "fakehome.h"
#include "largevocabulary.h"
#include "screenwatch.h"
#include "timing.h"
#include "vocabulary/spellingeditor.h"
#include "vocabulary/vocabularypage.h"
#include "vocabulary/vocabularywindow.h"
#include "vocabulary/wordlist.h"
#include "vocabulary/wordlistview.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Timing::Clock;
using Timing::seconds;

// The main thread's own processor time, which other processes on a busy machine do not
// lengthen.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Records the longest stretch spent in one event handled from the event loop (nested
// events count towards the one that caused them), in wall time and in the thread's own
// processor time.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const auto begin = Clock::now();
        const double cpu = m_cpuTimed ? threadSeconds() : 0;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        note(seconds(Clock::now() - begin), m_cpuTimed ? threadSeconds() - cpu : 0);
        return handled;
    }
    // Reading the thread's processor time is a system call per event; where only wall
    // time is printed it is left out, so that a program handling more events does not
    // pay more for being measured.
    void setCpuTimed(bool timed) { m_cpuTimed = timed; }
    void note(double stretch, double cpu)
    {
        m_longest = std::max(m_longest, stretch);
        m_longestCpu = std::max(m_longestCpu, cpu);
        m_busy += stretch;
    }
    // Starts a new measurement.
    void reset()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_busy = 0;
    }
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    double busy() const { return m_busy; }

    // Runs `action` as one stretch of its own, then the event loop until `done` holds and
    // nothing is left to do for a few milliseconds.
    template <typename Action, typename Done> void measure(Action action, Done done)
    {
        reset();
        ++m_depth;
        const auto begin = Clock::now();
        const double cpu = threadSeconds();
        action();
        --m_depth;
        note(seconds(Clock::now() - begin), threadSeconds() - cpu);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < deadline) {
            processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        for (int i = 0; i < 5; ++i) {
            processEvents();
            QThread::usleep(1000);
        }
    }

private:
    int m_depth = 0;
    bool m_cpuTimed = true;
    double m_longest = 0;
    double m_longestCpu = 0;
    double m_busy = 0;
};

TimedApplication *app()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

void clickRow(WordListView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPointF centre = view->visualRect(index).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, view->viewport()->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

const char *const budgetNote = "(budget 16 ms)";

// The median over a few repetitions of each operation's longest stretch, so that one
// stretch lengthened by another process on a busy machine does not decide.
class Operations final
{
public:
    template <typename Action, typename Done> void time(const char *name, Action action, Done done)
    {
        app()->measure(action, done);
        auto found = std::find_if(m_results.begin(), m_results.end(),
                                  [name](const Result &r) { return r.name == name; });
        if (found == m_results.end()) {
            m_results.push_back(Result{name, {}, {}});
            found = std::prev(m_results.end());
        }
        found->wall.push_back(app()->longest());
        found->cpu.push_back(app()->longestCpu());
    }
    void print() const
    {
        std::printf("  %-18s %9s %9s %12s\n", "", "wall", "cpu", "wall/budget");
        for (const Result &result : m_results) {
            const double wall = Timing::median(result.wall);
            std::printf("  %-18s %6.2f ms %6.2f ms %12.2f\n", result.name, wall * 1e3,
                        Timing::median(result.cpu) * 1e3, wall / 0.016);
        }
    }

private:
    struct Result
    {
        const char *name;
        std::vector<double> wall;
        std::vector<double> cpu;
    };
    std::vector<Result> m_results;
};

void vocabulary(int count)
{
    constexpr int repetitions = 7;
    FakeHome home;
    std::vector<Spelling> all = largeVocabulary(65000);
    all.resize(static_cast<std::size_t>(count));
    VocabularyStore::production().save(all, std::nullopt);

    VocabularyWindow owner;
    Operations operations;
    const auto idle = [] { return true; };
    // Until the window is on screen and drawn: its first paint is part of showing it.
    const auto drawn = [&owner] {
        return owner.window() && owner.window()->windowHandle() && owner.window()->windowHandle()->isExposed();
    };
    operations.time(
        "first show", [&] { owner.show(); }, drawn);
    VocabularyPage *page = owner.window();
    // A closed window comes back as the same page, which reads the file again.
    for (int i = 0; i < repetitions; ++i) {
        page->close();
        operations.time(
            "show", [&] { owner.show(); }, drawn);
    }
    // The same, when someone else changed the file meanwhile: the words are decoded anew.
    for (int i = 0; i < repetitions; ++i) {
        page->close();
        std::vector<Spelling> changed = page->words();
        changed.front().preferred = QStringLiteral("Changed word %1").arg(i);
        VocabularyStore::production().save(changed, page->baseline());
        operations.time(
            "show, file changed", [&] { owner.show(); }, drawn);
    }
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("search"));
    auto *view = page->findChild<WordListView *>();
    for (int i = 0; i < repetitions; ++i) {
        operations.time(
            "search keystroke", [&] { sendKey(search, Qt::Key_W, Qt::NoModifier, QStringLiteral("w")); },
            idle);
        operations.time(
            "erase keystroke", [&] { sendKey(search, Qt::Key_Backspace); }, idle);
    }
    for (int i = 0; i < repetitions; ++i) {
        search->setText(QStringLiteral("w1"));
        app()->measure([] {}, idle);
        operations.time(
            "clear search", [&] { search->clear(); }, idle);
    }

    const auto sheet = [page] { return page->editor() && page->editor()->isVisible(); };
    const auto closed = [page] { return !page->editor(); };
    const auto button = [page](const char *name) {
        return page->editor()->findChild<QPushButton *>(QString::fromLatin1(name));
    };
    for (int i = 0; i < repetitions; ++i) {
        operations.time(
            "open a word", [&] { clickRow(view, count / 2); }, sheet);
        page->editor()->findChild<QLineEdit *>()->setText(QStringLiteral("Edited word %1").arg(i));
        operations.time(
            "save an edit", [&] { button("save")->click(); }, closed);
    }
    for (int i = 0; i < repetitions; ++i) {
        app()->measure([&] { clickRow(view, count / 3); }, sheet);
        app()->measure([&] { button("delete")->click(); },
                       [page] { return page->editor()->confirmation() != nullptr; });
        operations.time(
            "delete a word",
            [&] {
                page->editor()
                    ->confirmation()
                    ->findChild<QPushButton *>(QStringLiteral("confirmDelete"))
                    ->click();
            },
            closed);
        app()->measure([&] { page->findChild<QPushButton *>(QStringLiteral("add"))->click(); }, sheet);
        page->editor()->findChild<QLineEdit *>()->setText(QStringLiteral("Added word %1").arg(i));
        operations.time(
            "add a word", [&] { button("save")->click(); }, closed);
    }

    if (page->words().size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "vocabulary: expected %d words after the changes, found %zu\n", count,
                     page->words().size());
    }
    std::printf("vocabulary window, %d words: longest main-thread stretch, median of %d (first show: once) %s\n",
                count, repetitions, budgetNote);
    operations.print();
}

// A small frameless window of labels and buttons, the size of the panel.
std::unique_ptr<QWidget> baselineWindow()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(window.get());
    for (int i = 0; i < 6; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("Baseline line %1").arg(i), window.get()));
        layout->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i), window.get()));
    }
    window->resize(342, 400);
    return window;
}

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Starts `program` (a path, or a name looked for in PATH) with `arguments` and the
// environment given; returns its process id.
pid_t start(const std::string &program, const std::vector<std::string> &arguments,
            const std::vector<std::string> &extra)
{
    // A variable given in `extra` replaces the inherited one: a program reads the first
    // of two with the same name.
    const auto overridden = [&extra](const std::string &entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extra.begin(), extra.end(),
                           [&name](const std::string &given) { return given.rfind(name, 0) == 0; });
    };
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (!overridden(*entry)) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> argp;
    std::vector<char *> envp;
    for (std::string &a : argv) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Presses and releases the first pointer button in the middle of `target` with xdotool;
// returns when the server reported the press. The tool is reaped by `Click`'s owner once
// what the click caused has been seen: waiting for it first would read later events late.
struct Click
{
    std::optional<Clock::time_point> pressed;
    pid_t tool = -1;
    void reap()
    {
        if (tool > 0) {
            ::waitpid(tool, nullptr, 0);
            tool = -1;
        }
    }
};

Click click(ScreenWatch &watch, ScreenWatch::Window target)
{
    Click result;
    const auto at = watch.centre(target);
    if (!at) {
        return result;
    }
    result.pressed = watch.awaitPress(
        [&] {
            result.tool = start("xdotool",
                                {"mousemove", std::to_string(at->first), std::to_string(at->second), "click", "1"},
                                {});
        },
        std::chrono::seconds(5));
    return result;
}

// What the X server showed of one program, in seconds: from its start to its tray icon
// mapped and first exposed, and from a click on the icon to its window mapped and first
// exposed, the first time in the process and later.
struct Seen
{
    std::vector<double> startMapped, startExposed;
    std::vector<double> firstMapped, firstExposed;
    std::vector<double> laterMapped, laterExposed;
};

// Starts `program`, waits for its icon on screen, then opens its window by clicking the
// icon and closes it by clicking again, 1 + `later` times, and ends it.
void watchProgram(ScreenWatch &watch, const std::string &program, const std::string &runtime, int later, Seen &seen)
{
    using namespace std::chrono_literals;
    const auto icon = [](int width, int height) { return width <= 64 && height <= 64; };
    const auto window = [](int width, int) { return width >= 200; };
    const auto begin = Clock::now();
    const pid_t pid = start(program, {}, {"XDG_RUNTIME_DIR=" + runtime});
    if (pid <= 0) {
        return;
    }
    if (const auto shown = watch.awaitShown(pid, icon, begin, 30s)) {
        seen.startMapped.push_back(seconds(shown->mapped - begin));
        seen.startExposed.push_back(seconds(shown->exposed - begin));
        // A user clicks a moment after the icon appears, when the start's own work is done.
        QThread::msleep(300);
        for (int i = 0; i <= later; ++i) {
            Click opening = click(watch, shown->window);
            const auto opened =
                opening.pressed ? watch.awaitShown(pid, window, *opening.pressed, 10s) : std::nullopt;
            opening.reap();
            if (!opened) {
                std::fprintf(stderr, "%s: no window after a click on its icon\n", program.c_str());
                break;
            }
            const Clock::time_point pressed = *opening.pressed;
            (i == 0 ? seen.firstMapped : seen.laterMapped).push_back(seconds(opened->mapped - pressed));
            (i == 0 ? seen.firstExposed : seen.laterExposed).push_back(seconds(opened->exposed - pressed));
            // Clicks further apart than a double click, as a user's are.
            QThread::msleep(500);
            Click closing = click(watch, shown->window);
            const bool hidden = closing.pressed && watch.awaitHidden(opened->window, 10s);
            closing.reap();
            if (!hidden) {
                std::fprintf(stderr, "%s: the window stayed after a second click on its icon\n", program.c_str());
                break;
            }
            QThread::msleep(500);
        }
    } else {
        std::fprintf(stderr, "%s: no tray icon on screen\n", program.c_str());
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// The start and the window's openings as the user sees them, timed by the X server's
// events from outside both programs, each started afresh every round, in turns: Tovask
// and its popover, the baseline tray and its small window.
void seenFromOutside()
{
    constexpr int rounds = 7;
    constexpr int later = 5;
    ScreenWatch watch;
    if (!watch.ready()) {
        std::printf("start and popover from the X server: no display with the input extension here\n");
        return;
    }
    FakeHome home;
    home.installService();
    home.scenario(nlohmann::json::array(
        {FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", {{"listening", true}}}})}));
    Seen tovask;
    Seen baseline;
    for (int round = 0; round < rounds; ++round) {
        // Each copy of Tovask is a single instance of its own.
        for (auto &[program, seen] : {std::pair<std::string, Seen *>{TOVASK_APP, &tovask},
                                      std::pair<std::string, Seen *>{TOVASK_BASELINE_TRAY, &baseline}}) {
            const std::string runtime = home.path().string() + "/run-" + std::to_string(monotonicNanoseconds());
            ::mkdir(runtime.c_str(), 0700);
            watchProgram(watch, program, runtime, later, *seen);
        }
    }
    const auto row = [](const char *name, const std::vector<double> &ours, const std::vector<double> &theirs,
                        const char *note) {
        if (ours.empty() || theirs.empty()) {
            std::printf("  %-26s unavailable\n", name);
            return;
        }
        const double a = Timing::median(ours);
        const double b = Timing::median(theirs);
        std::printf("  %-26s %7.1f ms %7.1f ms %7.2f %s\n", name, a * 1e3, b * 1e3, a / b, note);
    };
    std::printf("seen from the X server (medians of %d programs each, %d later openings each)\n", rounds, later);
    std::printf("  %-26s %10s %10s %7s\n", "", "Tovask", "baseline", "ratio");
    row("start to icon mapped", tovask.startMapped, baseline.startMapped, "");
    row("start to icon exposed", tovask.startExposed, baseline.startExposed, "");
    row("click to first mapped", tovask.firstMapped, baseline.firstMapped, "");
    row("click to first exposed", tovask.firstExposed, baseline.firstExposed, "");
    row("click to later mapped", tovask.laterMapped, baseline.laterMapped, "");
    row("click to later exposed", tovask.laterExposed, baseline.laterExposed, "(target 1.3)");
}

// Context switches of each thread of `pid`, by thread id: each one is the thread waking
// or being woken.
std::map<std::string, long long> switches(pid_t pid)
{
    std::map<std::string, long long> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return threads;
    }
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        long long &count = threads[entry->d_name];
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                count += std::atoll(line.substr(line.find(':') + 1).c_str());
            }
        }
    }
    closedir(dir);
    return threads;
}

struct WakeUps
{
    long long switches = 0;
    // Threads that ended meanwhile (an idle pool thread let go, say): each woke to end,
    // and took its own count with it.
    int ended = 0;
};

WakeUps between(const std::map<std::string, long long> &before, const std::map<std::string, long long> &after)
{
    WakeUps result;
    for (const auto &[thread, count] : after) {
        const auto earlier = before.find(thread);
        result.switches += count - (earlier == before.end() ? 0 : earlier->second);
    }
    for (const auto &[thread, count] : before) {
        result.ended += after.count(thread) == 0 ? 1 : 0;
    }
    return result;
}

void wakeUps(int idleSeconds, bool tray)
{
    FakeHome home;
    home.installService();
    home.scenario(nlohmann::json::array(
        {FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", {{"listening", true}}}})}));
    struct Program
    {
        const char *name;
        std::string path;
        std::vector<std::string> arguments;
        pid_t pid = -1;
        std::map<std::string, long long> before{};
    };
    std::vector<Program> programs = {
        {"Tovask, popover open", TOVASK_APP, {"--welcome"}},
        {"baseline, window open", TOVASK_BASELINE_TRAY, {"--window"}},
        {"baseline, icon only", TOVASK_BASELINE_TRAY, {}},
    };
    if (tray) {
        programs.insert(programs.begin(), Program{"Tovask, popover closed", TOVASK_APP, {}});
    }
    for (Program &program : programs) {
        // Each copy of Tovask is a single instance of its own.
        const std::string runtime = home.path().string() + "/run-" + std::to_string(program.pid = -1) +
                                    std::to_string(monotonicNanoseconds());
        ::mkdir(runtime.c_str(), 0700);
        program.pid = start(program.path, program.arguments, {"XDG_RUNTIME_DIR=" + runtime});
    }
    QThread::sleep(5);
    for (Program &program : programs) {
        program.before = switches(program.pid);
    }
    QThread::sleep(static_cast<unsigned long>(idleSeconds));
    std::printf("idle wake-ups over %d s (context switches of all threads)\n", idleSeconds);
    for (Program &program : programs) {
        const WakeUps woke = between(program.before, switches(program.pid));
        std::printf("  %-24s %6lld   %.2f/s", program.name, woke.switches, double(woke.switches) / idleSeconds);
        if (woke.ended > 0) {
            std::printf("   (and %d thread%s ended)", woke.ended, woke.ended == 1 ? "" : "s");
        }
        std::printf("\n");
        ::kill(program.pid, SIGTERM);
        ::waitpid(program.pid, nullptr, 0);
    }
    if (!tray) {
        std::printf(
            "  (no tray host here: Tovask shows its panel as a window, so the closed case needs one)\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    TimedApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Fonts, styles and caches are set up by the first window of a process; the figures are
    // those of a warm application.
    {
        FakeHome home;
        std::vector<Spelling> some = largeVocabulary(65000);
        some.resize(3);
        VocabularyStore::production().save(some, std::nullopt);
        auto window = baselineWindow();
        window->show();
        VocabularyWindow warm;
        warm.show();
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
        }
    }
    // Further arguments pick parts: vocabulary, popover, start, idle (all by default).
    const QStringList parts = QApplication::arguments().mid(2);
    const auto wanted = [&parts](const char *part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    if (wanted("vocabulary")) {
        for (const int count : {10, 64, 128, 256}) {
            vocabulary(count);
        }
    }
    if (wanted("popover") || wanted("start")) {
        seenFromOutside();
    }
    if (wanted("idle")) {
        wakeUps(idleSeconds, QSystemTrayIcon::isSystemTrayAvailable());
    }
    return 0;
}
