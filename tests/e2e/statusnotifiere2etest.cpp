// The tray icon as a StatusNotifier panel sees it: this test is the panel's watcher and
// host on a private session bus, the real Tovask registers its item with it, and the test
// reads the item's icon the way a panel does. The application's files come from a scratch
// installation (TOVASK_PREFIX), so the icon name is checked against the installed theme.
#include "eventloop.h"
#include "fakehome.h"
#include "fakewatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// SetUp claims this name on the bus and TearDown gives it up, so one test's claim does not stay in
// the way of the next.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// One picture from the item's IconPixmap property, which pixmaps() reads as an array of structures
// holding width, height and bytes in that order.
struct Pixmap
{
    int width = 0;
    int height = 0;
    // Four bytes per pixel, so a 22 by 22 picture takes 1936 bytes.
    QByteArray argb;
};

class StatusNotifierEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.installService();
        home.scenario({{{"stdout", R"({"ok":true,"data":{}})"}}});
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected()) << "no session bus";
        // The object is exported before the name is claimed, so whoever sees the name appear
        // already finds an object to call.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllContents));
        ASSERT_TRUE(bus.registerService(watcherService));
    }
    void TearDown() override
    {
        // The application stops while the watcher is still on the bus. If it never started, these
        // calls do nothing and the cleanup below still runs.
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(5000);
        }
        QDBusConnection::sessionBus().unregisterService(watcherService);
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    // Starts Tovask with `dataDirs` as its XDG_DATA_DIRS and waits for its item.
    void launch(const QString &dataDirs)
    {
        // Starting from the system environment keeps the display and the session bus address,
        // which the child needs to reach this watcher.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TOVASK_PREFIX "/bin/Tovask"), {});
        ASSERT_TRUE(app.waitForStarted(10'000));
        // Registration arrives as a D-Bus call to this process some time after the start, so the
        // test waits for it instead of reading the list at once.
        ASSERT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, 20s)) << "no item registered";
        item = watcher.items().first();
    }

    QVariant property(const char *name)
    {
        // Asks the item through the standard Properties interface, whose reply wraps the value in
        // a variant. A failed call marks the test as failed and normally yields an invalid
        // QVariant, which callers would read as an empty string.
        QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << itemInterface << QString::fromLatin1(name);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }

    std::vector<Pixmap> pixmaps()
    {
        std::vector<Pixmap> result;
        // Qt leaves an array of structures undecoded, so it is walked by hand. The const matters:
        // it selects the reading overloads of beginArray and beginStructure, while the non-const
        // ones are for writing.
        const QDBusArgument argument = property("IconPixmap").value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            Pixmap pixmap;
            argument.beginStructure();
            argument >> pixmap.width >> pixmap.height >> pixmap.argb;
            argument.endStructure();
            result.push_back(pixmap);
        }
        argument.endArray();
        return result;
    }

    // Opaque-enough orange pixels (ARGB, most significant byte first) in the largest picture.
    int orangePixels()
    {
        const auto all = pixmaps();
        if (all.empty()) {
            return 0;
        }
        // The empty case has returned above, so max_element has something to point at. The
        // reference stays valid because `all` lives until the end of the method.
        const Pixmap &largest = *std::max_element(all.begin(), all.end(),
                                                  [](const Pixmap &a, const Pixmap &b) { return a.width < b.width; });
        int count = 0;
        // The i + 3 bound skips an incomplete last pixel: with 10 bytes only offsets 0 and 4 are
        // read. The uchar casts keep 0xFF at 255 where char is signed.
        for (qsizetype i = 0; i + 3 < largest.argb.size(); i += 4) {
            const auto a = uchar(largest.argb[i]), r = uchar(largest.argb[i + 1]), g = uchar(largest.argb[i + 2]),
                       b = uchar(largest.argb[i + 3]);
            // The comparison adds 1 or 0. A pixel of 255, 240, 140, 30 counts; white fails on
            // green and blue, and a faint edge pixel fails on alpha.
            count += a > 200 && r > 200 && g > 80 && g < 170 && b < 80;
        }
        return count;
    }

    FakeHome home;
    FakeWatcher watcher;
    QProcess app;
    // Bus address of the registered item, set by launch() and used by property() as the
    // destination, so launch() must come first.
    QString item;
};

const QString installedShare = QStringLiteral(TOVASK_PREFIX "/share");

TEST_F(StatusNotifierEndToEnd, IdleItemNamesTheInstalledSymbolicIcon)
{
    launch(installedShare);
    const QString name = property("IconName").toString();
    EXPECT_EQ(name, QStringLiteral("app.tovask.Tovask-symbolic"));

    // The path is built from the name the item reported, so this checks that very name against the
    // installed files.
    QFile svg(installedShare + QStringLiteral("/icons/hicolor/scalable/apps/") + name + QStringLiteral(".svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << "the named icon is not in the installed theme";
    const QString text = QString::fromUtf8(svg.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<svg "))) << text.left(80).toStdString();
    // One shape in the panel's own colour: a single path, filled with currentColor.
    EXPECT_EQ(text.count(QStringLiteral("<path ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("fill=\"currentColor\"")));
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("#[0-9a-fA-F]{6}"))), 1) << "more than the one stated colour";
    // Hosts that cannot find the name still have the drawn cat.
    EXPECT_FALSE(pixmaps().empty());
    // No live session is configured here, so the fallback picture must not be in the orange that
    // marks one.
    EXPECT_EQ(orangePixels(), 0);
}

TEST_F(StatusNotifierEndToEnd, LiveSessionShowsTheOrangeSymbolAsAPicture)
{
    // The settings must be on disk before launch(), and close() flushes them, so the application
    // can find the live session when it starts.
    QDir().mkpath(QString::fromStdString((home.path() / ".config/Tovask").string()));
    QFile conf(QString::fromStdString((home.path() / ".config/Tovask/Tovask.conf").string()));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nliveSession=s1\n");
    conf.close();
    launch(installedShare);
    // Hosts commonly prefer a name over a picture, so the name must be empty for the orange
    // picture to be shown.
    EXPECT_TRUE(property("IconName").toString().isEmpty());
    EXPECT_GT(orangePixels(), 20);
}

TEST_F(StatusNotifierEndToEnd, WithoutTheInstalledIconOnlyThePictureIsGiven)
{
    // An existing but empty directory as the only data directory leaves the installed icon out of
    // the search path.
    const QString empty = QString::fromStdString((home.path() / "share").string());
    QDir().mkpath(empty);
    launch(empty);
    EXPECT_TRUE(property("IconName").toString().isEmpty());
    EXPECT_FALSE(pixmaps().empty());
}

} // namespace
