// "Show in Files" on a private session bus: the file manager's ShowItems gets the
// program itself; without a file manager its folder is opened; with nothing at all the
// message line says so.
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "setup/accesspanel.h"
#include "setup/voicesetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// org.freedesktop.FileManager1 as a file manager offers it; records each call.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown() const
    {
        QMutexLocker lock(&m_lock);
        return m_shown;
    }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_lock);
        m_shown += uris;
    }

private:
    mutable QMutex m_lock;
    QStringList m_shown;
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
    // It starts no services of its own, so no installed file manager answers in the fake's place.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        QFile config(folder->filePath(u"bus.conf"_s));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("<busconfig><type>session</type><listen>unix:dir=" + folder->path().toUtf8() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
        config.close();
        daemon = new QProcess;
        daemon->start(u"dbus-daemon"_s, {u"--config-file"_s, config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        ASSERT_TRUE(daemon->waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([] { return daemon->canReadLine(); }, std::chrono::seconds(20)));
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    static void TearDownTestSuite()
    {
        daemon->terminate();
        daemon->waitForFinished();
        delete daemon;
        delete folder;
    }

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

    static QTemporaryDir *folder;
    static QProcess *daemon;
    static QString address;
    FakeHome home;
    FakePermissions permissions;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<VoiceSetup> setup;
    AccessPanel *panel = nullptr;
};

QTemporaryDir *RevealTest::folder = nullptr;
QProcess *RevealTest::daemon = nullptr;
QString RevealTest::address;

TEST_F(RevealTest, TheFileManagerShowsTheProgram)
{
    // The file manager answers on a thread of its own, as another process would.
    QThread thread;
    auto *manager = new FakeFileManager;
    manager->moveToThread(&thread);
    thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"file-manager"_s);
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_s, manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_s));

    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    QDesktopServices::unsetUrlHandler(u"file"_s);

    EXPECT_EQ(manager->shown(), QStringList{QUrl::fromLocalFile(program()).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(folders.opened.isEmpty());
    EXPECT_TRUE(voice->message().isEmpty());

    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    QDBusConnection::disconnectFromBus(u"file-manager"_s);
    thread.quit();
    thread.wait();
    delete manager;
}

TEST_F(RevealTest, WithoutAFileManagerItsFolderOpens)
{
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(u"file"_s, &folders, "open");
    showInFiles();
    QDesktopServices::unsetUrlHandler(u"file"_s);
    EXPECT_EQ(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(program()).absolutePath())});
    EXPECT_TRUE(voice->message().isEmpty());
}

TEST_F(RevealTest, WhenNothingOpensTheMessageSaysSo)
{
    // Off screen, the desktop opens no folders.
    showInFiles();
    EXPECT_EQ(voice->message(), u"No file manager could show "_s + QCoreApplication::applicationFilePath() + u"."_s);
}

} // namespace

#include "revealtest.moc"
