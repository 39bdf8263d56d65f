#include "eventloop.h"
#include "shell/singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using State = SingleInstance::Message::State;

namespace {

// A frame around any bytes, well-formed or not.
QByteArray framed(const QByteArray &message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << message;
    return bytes;
}

QByteArray listed(const QStringList &arguments)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << arguments;
    return bytes;
}

// A process environment without XDG_RUNTIME_DIR and with a temporary folder of the test's own.
class SharedTemporaryFolder
{
public:
    SharedTemporaryFolder() : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_temporary(qgetenv("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~SharedTemporaryFolder()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        if (m_temporary.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_temporary);
        }
    }
    SharedTemporaryFolder(const SharedTemporaryFolder &) = delete;
    SharedTemporaryFolder &operator=(const SharedTemporaryFolder &) = delete;

    QString path() const { return m_folder.path(); }
    QString ownName() const { return QDir(path()).filePath(QStringLiteral("app.tovask.Tovask-%1").arg(getuid())); }

private:
    QByteArray m_runtime;
    QByteArray m_temporary;
    QTemporaryDir m_folder;
};

unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// A second launch in a process of its own, whose descriptors are not the ones this process
// runs out of. Told to go, it opens `silent` connections that say nothing, then hands over
// its arguments with SingleInstance::handOver(), and reports whether they were taken in time.
class ForkedLauncher
{
public:
    ForkedLauncher(const QString &name, int silent, std::chrono::milliseconds patience)
    {
        const QByteArray program = QByteArrayLiteral(TOVASK_SECOND_LAUNCH);
        const QByteArray socket = QFile::encodeName(name);
        const QByteArray count = QByteArray::number(silent);
        const QByteArray wait = QByteArray::number(qint64(patience.count()));
        char *const arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>(socket.constData()),
                                   const_cast<char *>(count.constData()), const_cast<char *>(wait.constData()),
                                   nullptr};
        int go[2];
        int report[2];
        EXPECT_EQ(::pipe2(go, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            // System calls only until the program runs: this is a copy of a threaded process.
            // The parent's ends go, so that the launcher ends with the test, however it ends.
            if (::dup2(go[0], STDIN_FILENO) < 0 || ::dup2(report[1], STDOUT_FILENO) < 0) {
                ::_exit(2);
            }
            ::execv(arguments[0], arguments);
            ::_exit(127);
        }
        ::close(go[0]);
        ::close(report[1]);
        m_go = go[1];
        m_report = report[0];
    }
    ~ForkedLauncher()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_go);
        ::close(m_report);
    }
    ForkedLauncher(const ForkedLauncher &) = delete;
    ForkedLauncher &operator=(const ForkedLauncher &) = delete;

    void go() const { EXPECT_EQ(::write(m_go, "g", 1), 1); }
    // 'Y' when the arguments were taken, 'N' when not, 0 before the launcher knows.
    char outcome() const
    {
        pollfd ready{m_report, POLLIN, 0};
        char answer = 0;
        return ::poll(&ready, 1, 0) == 1 && ::read(m_report, &answer, 1) == 1 ? answer : 0;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_report = -1;
};

// Fills the queue of connections waiting at `name` to take their turn with ones closed
// again at once: each keeps its place until the listener accepts it. Returns how many
// went in; the queue is full when it returns.
int fillQueue(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path - 1);
    for (int queued = 0;; ++queued) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int connected = fd < 0 ? -1 : ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int error = errno;
        ::close(fd);
        if (connected != 0) {
            EXPECT_EQ(error, EAGAIN) << "the queue was not filled";
            return queued;
        }
    }
}

int openDescriptors()
{
    int count = 0;
    DIR *listing = ::opendir("/proc/self/fd");
    while (::readdir(listing) != nullptr) {
        ++count;
    }
    ::closedir(listing);
    return count - 2; // "." and ".."; the listing's own descriptor is closed again
}

// This process may open only `free` more descriptors while it lives.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(int free)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(openDescriptors() + free);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
    rlimit m_saved{};
};

// What the listener and the test do while no descriptor is free, done once before: the
// undefined-behaviour sanitizer checks an object's type the first time it meets it, and
// needs a descriptor to do so.
void useTypesAhead(const QString &name)
{
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    notifier.setEnabled(false);
    notifier.setEnabled(true);
    QTimer timer;
    timer.start(100);
    timer.stop();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    // More silent connections than are held at once, while descriptors are plenty.
    {
        const ForkedLauncher rehearsal(name, int(SingleInstance::peerLimit) + 8, 5s);
        rehearsal.go();
        char outcome = 0;
        waitUntil([&] { return (outcome = rehearsal.outcome()) != 0; }, 10s);
        EXPECT_EQ(outcome, 'Y');
    }
    // The listener lets the rehearsal's connections go as they close.
    waitUntil([] { return false; }, 500ms);
}

// The main thread's processor time while its event loop runs for `span`.
std::chrono::milliseconds busyWhileIdle(std::chrono::milliseconds span)
{
    const auto cpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto before = cpu();
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    return std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - before);
}

TEST(SingleInstanceTest, WithoutARuntimeFolderTheSocketSitsInAFolderOnlyTheUserCanEnter)
{
    SharedTemporaryFolder shared;
    const QString name = SingleInstance::defaultName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), shared.ownName());
    EXPECT_EQ(modeOf(shared.ownName()), 0700u);
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
}

TEST(SingleInstanceTest, SomethingPlantedUnderTheFolderNameIsNotUsed)
{
    struct Row
    {
        const char *name;
        std::function<void(const QString &)> plant;
    };
    const std::vector<Row> rows = {
        {"a file", [](const QString &path) { QFile file(path); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); }},
        {"a folder anyone may write",
         [](const QString &path) {
             ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
         }},
        {"a link to a folder of ours",
         [](const QString &path) { ASSERT_TRUE(QFile::link(QDir::homePath(), path)); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SharedTemporaryFolder shared;
        row.plant(shared.ownName());
        const QString name = SingleInstance::defaultName();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.startsWith(shared.path())) << name.toStdString();
        EXPECT_EQ(modeOf(QFileInfo(name).absolutePath()), 0700u);
        SingleInstance first(name);
        ASSERT_TRUE(first.listen()) << "planting something in the shared folder must not stop the application";
    }
}

// Another user's listener at the socket's name learns nothing and cannot end the launch.
TEST(SingleInstanceTest, HandsNothingToAListenerOfAnotherUser)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "running a listener as a second user needs root";
    }
    QTemporaryDir folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("planted.socket")));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The other user: listens, takes what comes within a while, says how much and answers yes.
        ::close(report[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(server, 1) != 0 ||
            ::write(report[1], "L", 1) != 1) {
            ::_exit(3);
        }
        const int client = ::accept(server, nullptr, nullptr);
        ssize_t total = 0;
        pollfd ready{client, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 1500) > 0) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            total += n;
        }
        [[maybe_unused]] const auto answered = ::send(client, "1", 1, MSG_NOSIGNAL);
        const char got = total > 0 ? 'Y' : 'N';
        [[maybe_unused]] const auto said = ::write(report[1], &got, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char listening = 0;
    ASSERT_EQ(::read(report[0], &listening, 1), 1);
    const QStringList arguments{QStringLiteral("Tovask"), QStringLiteral("--welcome")};
    EXPECT_FALSE(SingleInstance(QFile::decodeName(path)).handOver(arguments));
    char got = 0;
    EXPECT_EQ(::read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'N') << "the other user received the arguments";
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SingleInstanceTest, ClosesConnectionsThatSayNothing)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    // A half-sent message is no better than none.
    const QByteArray partial = SingleInstance::frame({QStringLiteral("Tovask")}).left(6);
    ASSERT_EQ(::write(silent.front(), partial.constData(), std::size_t(partial.size())), partial.size());
    const auto closed = [](int fd) {
        char byte = 0;
        return ::read(fd, &byte, 1) == 0;
    };
    EXPECT_TRUE(waitUntil([&] { return std::all_of(silent.begin(), silent.end(), closed); },
                          SingleInstance::idleLimit + 5s));
    for (const int fd : silent) {
        ::close(fd);
    }
}

// A running instance at a socket of its own; remembers what a launcher handed it last.
struct Running
{
    Running()
    {
        EXPECT_TRUE(instance.listen());
        QObject::connect(&instance, &SingleInstance::arrived, &instance,
                         [this](const QStringList &arguments) { arrived = arguments; });
    }

    QTemporaryDir folder;
    QString name = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance instance{name};
    QStringList arrived;
};

// With every descriptor of the process in use, the waiting connection cannot be taken:
// the listener waits a moment instead of spinning on the socket, and takes it once
// descriptors are free again.
TEST(SingleInstanceTest, OutOfDescriptorsTheListenerWaitsInsteadOfSpinning)
{
    Running first;
    const QString &name = first.name;
    useTypesAhead(name);
    first.arrived.clear();
    const ForkedLauncher launcher(name, 0, 10s);
    // Nothing is checked while no descriptor is free: reporting a failure needs one too.
    std::vector<int> taken;
    int exhausted = 0;
    std::chrono::milliseconds busy{};
    {
        const DescriptorLimit limit(8);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            taken.push_back(fd);
        }
        exhausted = errno;
        launcher.go();
        busy = busyWhileIdle(1s);
        for (const int fd : taken) {
            ::close(fd);
        }
    }
    ASSERT_EQ(exhausted, EMFILE);
    EXPECT_LT(busy, 200ms) << "the listener spun while no descriptor was free";
    char outcome = 0;
    EXPECT_TRUE(waitUntil([&] { return (outcome = launcher.outcome()) != 0; }, 8s));
    EXPECT_EQ(outcome, 'Y');
    EXPECT_EQ(first.arrived, (QStringList{QStringLiteral("Tovask"), QStringLiteral("--welcome")}));
}

// A listener that takes no connection, with its queue full: a launcher gives up within its
// time instead of waiting for room, and a launch that comes once the listener takes them
// again is heard.
TEST(SingleInstanceTest, ALauncherDoesNotWaitForRoomAtAListenerThatTakesNothing)
{
    Running first;
    ASSERT_GT(fillQueue(first.name), 0);
    std::atomic<bool> done = false;
    bool taken = true;
    std::thread launcher([&] {
        taken = first.instance.handOver({QStringLiteral("Tovask")}, 300);
        done = true;
    });
    // No event loop runs: the listener takes nothing meanwhile.
    for (int i = 0; i < 500 && !done; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const bool gaveUp = done;
    // Its connection taken in the end, should it still wait.
    waitUntil([&] { return done.load(); }, 20s);
    launcher.join();
    EXPECT_TRUE(gaveUp) << "the launcher waited for room at the listener";
    EXPECT_FALSE(taken);
    EXPECT_TRUE(runOffMain([&] { taken = first.instance.handOver({QStringLiteral("Tovask"), QStringLiteral("--again")}); },
                           10s));
    EXPECT_TRUE(taken);
    EXPECT_EQ(first.arrived, (QStringList{QStringLiteral("Tovask"), QStringLiteral("--again")}));
}

// A local process that floods the socket with silent connections, more than there are
// descriptors, behind a queue already full of connections, neither makes the listener spin
// nor keeps a real launcher from being heard.
TEST(SingleInstanceTest, AFloodOfSilentConnectionsDoesNotHoldUpALauncher)
{
    Running first;
    const QString &name = first.name;
    const ForkedLauncher launcher(name, 300, 10s);
    useTypesAhead(name);
    first.arrived.clear();
    // Full before the listener looks again, so the flood and the launcher wait for room.
    ASSERT_GT(fillQueue(name), 0);
    char outcome = 0;
    std::chrono::milliseconds busy{};
    {
        const DescriptorLimit limit(12);
        launcher.go();
        waitUntil([&] { return (outcome = launcher.outcome()) != 0; }, 20s);
        busy = busyWhileIdle(500ms);
    }
    EXPECT_EQ(outcome, 'Y') << "the launcher was not heard in time";
    EXPECT_LT(busy, 100ms) << "the listener spun after the flood";
    EXPECT_EQ(first.arrived, (QStringList{QStringLiteral("Tovask"), QStringLiteral("--welcome")}));
}

TEST(SingleInstanceTest, ReadsOnlyAWholeWellFormedMessage)
{
    const QStringList arguments{QStringLiteral("Tovask"), QStringLiteral("--setup-voice"), QStringLiteral("ünï")};
    const QByteArray good = SingleInstance::frame(arguments);
    QByteArray hugeCount = listed({});
    hugeCount[0] = '\x7f';
    struct Row
    {
        const char *name;
        QByteArray received;
        State state;
        QStringList arguments = {}; // when complete
    };
    const std::vector<Row> rows = {
        {"whole", good, State::complete, arguments},
        {"empty list", SingleInstance::frame({}), State::complete},
        {"nothing yet", {}, State::incomplete},
        {"length only", good.left(4), State::incomplete},
        {"cut short", good.left(good.size() - 1), State::incomplete},
        {"more than the frame", good + "x", State::complete, arguments},
        {"frame larger than any message", QByteArray("\x00\x10\x00\x01", 4), State::malformed},
        {"count beyond the bytes", framed(hugeCount), State::malformed},
        {"bytes after the list", framed(listed(arguments) + "x"), State::malformed},
        {"not a list", framed("abc"), State::malformed},
        {"odd string length", framed(QByteArray("\x00\x00\x00\x01\x00\x00\x00\x03xyz", 11)), State::malformed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SingleInstance::Message message = SingleInstance::parse(row.received);
        EXPECT_EQ(message.state, row.state);
        EXPECT_EQ(message.arguments, row.arguments);
    }
}

} // namespace
