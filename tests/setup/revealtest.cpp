// "Show in Files" on a private session bus: the file manager's ShowItems gets the
// program itself, and is never second-guessed while it takes its time; without a file
// manager, or when it refuses, the folder is opened; with nothing at all the message line
// says so.
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "platform/filemanager.h"
#include "privatebus.h"
#include "setup/accesspanel.h"
#include "setup/voicesetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// org.freedesktop.FileManager1 as a file manager offers it; records each call. It answers
// at once, refuses, or holds its answer until the test lets it go, as a slow one would.
class FakeFileManager final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    enum class Answer { now, refusal, held };

    explicit FakeFileManager(Answer answer = Answer::now) : m_answer(answer) {}

    QStringList shown() const
    {
        QMutexLocker lock(&m_lock);
        return m_shown;
    }
    bool holding() const
    {
        QMutexLocker lock(&m_lock);
        return !m_held.isEmpty();
    }
    // Sends the answer held back.
    void answer()
    {
        QMutexLocker lock(&m_lock);
        for (const auto &[connection, call] : m_held) {
            QDBusConnection(connection).send(call.createReply());
        }
        m_held.clear();
    }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_lock);
        m_shown += uris;
        if (m_answer == Answer::refusal) {
            sendErrorReply(QDBusError::Failed, u"cannot show that"_s);
        } else if (m_answer == Answer::held) {
            setDelayedReply(true);
            m_held.append({connection(), message()});
        }
    }

private:
    const Answer m_answer;
    mutable QMutex m_lock;
    QStringList m_shown;
    QList<std::pair<QDBusConnection, QDBusMessage>> m_held;
};

// Takes the folder the fallback opens instead of handing it to the desktop.
class FolderCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class RevealTest : public ::testing::Test
{
public:
    // One private bus for the whole program, in place before anything uses the session bus.
    static void SetUpTestSuite()
    {
        bus = new PrivateBus;
        ASSERT_TRUE(bus->start());
        address = bus->address();
    }
    static void TearDownTestSuite() { delete bus; }

protected:
    void SetUp() override
    {
        home.installService();
        home.scenario(nlohmann::json::array({{{"stdout", R"({"ok":true,"data":{}})"}}}));
        voice = std::make_unique<Voice>();
        setup = std::make_unique<VoiceSetup>(permissions);
        setup->show(*voice);
        panel = setup->window()->findChild<AccessPanel *>();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        waitUntil([this] { return !voice->working(); });
        setup.reset();
        voice.reset();
    }

    void showInFiles()
    {
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
            if (button->text() == u"Show in Finder"_s) {
                ASSERT_TRUE(button->isVisibleTo(panel));
                button->click();
                return;
            }
        }
        FAIL() << "no Show in Finder button";
    }

    static QString program() { return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(); }
    static QString programUri() { return QUrl::fromLocalFile(program()).toString(QUrl::FullyEncoded); }
    // Lets the bus deliver whatever is on its way.
    static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

    static PrivateBus *bus;
    static QString address;
    FakeHome home;
    FakePermissions permissions;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<VoiceSetup> setup;
    AccessPanel *panel = nullptr;
};

PrivateBus *RevealTest::bus = nullptr;
QString RevealTest::address;

// A file manager on a connection and a thread of its own, as another process would be.
class RunningFileManager
{
public:
    explicit RunningFileManager(const QString &address, FakeFileManager::Answer answer)
        : m_manager(new FakeFileManager(answer)),
          m_bus(QDBusConnection::connectToBus(address, u"file-manager"_s))
    {
        m_manager->moveToThread(&m_thread);
        m_thread.start();
        EXPECT_TRUE(m_bus.registerObject(u"/org/freedesktop/FileManager1"_s, m_manager,
                                         QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_bus.registerService(u"org.freedesktop.FileManager1"_s));
    }
    ~RunningFileManager()
    {
        m_bus.unregisterService(u"org.freedesktop.FileManager1"_s);
        m_bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
        QDBusConnection::disconnectFromBus(u"file-manager"_s);
        m_thread.quit();
        m_thread.wait();
        delete m_manager;
    }
    RunningFileManager(const RunningFileManager &) = delete;
    RunningFileManager &operator=(const RunningFileManager &) = delete;

    FakeFileManager &operator*() const { return *m_manager; }
    FakeFileManager *operator->() const { return m_manager; }

private:
    QThread m_thread;
    FakeFileManager *m_manager;
    QDBusConnection m_bus;
};

TEST_F(RevealTest, TheFileManagerShowsTheProgram)
{
    const RunningFileManager manager(address, FakeFileManager::Answer::now);
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    EXPECT_TRUE(waitUntil([&] { return !manager->shown().isEmpty(); }));
    settle();
    QDesktopServices::unsetUrlHandler(u"file"_s);

    EXPECT_EQ(manager->shown(), QStringList{programUri()});
    EXPECT_TRUE(folders.opened.isEmpty());
    EXPECT_TRUE(voice->message().isEmpty());
}

// A file manager that takes its time holds up nothing, and gets no second window opened
// beside its own however long it takes.
TEST_F(RevealTest, ASlowFileManagerIsWaitedForWithoutWaiting)
{
    const RunningFileManager manager(address, FakeFileManager::Answer::held);
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    EXPECT_TRUE(waitUntil([&] { return manager->holding(); }));
    // Longer than a blocking call would have waited.
    waitUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_TRUE(folders.opened.isEmpty()) << "the folder was opened while the file manager was still at it";
    manager->answer();
    settle();
    QDesktopServices::unsetUrlHandler(u"file"_s);
    EXPECT_EQ(manager->shown(), QStringList{programUri()});
    EXPECT_TRUE(folders.opened.isEmpty());
    EXPECT_TRUE(voice->message().isEmpty());
}

TEST_F(RevealTest, AFileManagerThatRefusesGetsTheFolderOpened)
{
    const RunningFileManager manager(address, FakeFileManager::Answer::refusal);
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    EXPECT_TRUE(waitUntil([&] { return !folders.opened.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(u"file"_s);
    EXPECT_EQ(manager->shown(), QStringList{programUri()});
    EXPECT_EQ(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(program()).absolutePath())});
}

// Past its deadline the file manager is taken to have said nothing; nothing else opens.
TEST_F(RevealTest, AFileManagerThatNeverAnswersEndsAtTheDeadline)
{
    const RunningFileManager manager(address, FakeFileManager::Answer::held);
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    std::optional<FileManager::Outcome> outcome;
    QObject context;
    FileManager::reveal(program(), &context, [&outcome](FileManager::Outcome value) { outcome = value; },
                        std::chrono::milliseconds(300));
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    QDesktopServices::unsetUrlHandler(u"file"_s);
    EXPECT_EQ(outcome, FileManager::Outcome::noAnswer);
    EXPECT_TRUE(folders.opened.isEmpty());
    manager->answer();
}

TEST_F(RevealTest, WithoutAFileManagerItsFolderOpens)
{
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    EXPECT_TRUE(waitUntil([&] { return !folders.opened.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(u"file"_s);
    EXPECT_EQ(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(program()).absolutePath())});
    EXPECT_TRUE(voice->message().isEmpty());
}

TEST_F(RevealTest, WhenNothingOpensTheMessageSaysSo)
{
    // Off screen, the desktop opens no folders.
    const QString expected = u"No file manager could show "_s + QCoreApplication::applicationFilePath() + u"."_s;
    showInFiles();
    EXPECT_TRUE(waitUntil([&] { return voice->message() == expected; })) << voice->message().toStdString();
}

} // namespace

#include "revealtest.moc"
