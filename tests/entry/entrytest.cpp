/*
 * Runs the built program as a child process, mostly in a throw-away home, and judges it by its
 * exit code, its standard error and the files it leaves. The drawing modes get no display and must
 * finish by themselves, while any other command line must leave the tray application running until
 * it is terminated. The raw-path test starts the program through ChildProcess so that the bytes of
 * its arguments arrive unchanged. The last test calls the render code in this process to show that
 * its pixel check can also fail.
 */
#include "bridge/childprocess.h"
#include "controller/voice.h"
#include "entry/rendermode.h"
#include "fakehome.h"
#include "ui/palette.h"
#include "shell/panel.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    // Stays -1 for a run that timed out, crashed or never started; a normal exit on this platform
    // gives 0 to 255, so the two cannot be confused.
    int exit = -1;
    QString error;
};

// Runs the real program with `arguments` in a throw-away home, without any display.
Outcome tovask(const QStringList &arguments, const FakeHome &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, QString::fromStdString(home.path().string()));
    environment.insert(u"XDG_RUNTIME_DIR"_s, QString::fromStdString(home.path().string()));
    // Removed rather than left as inherited, so that a developer's own desktop session cannot
    // supply the display these modes must do without.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOVASK_PROGRAM), arguments);
    // Also false when the program could not be started, in which case the kill does nothing and
    // the caller sees exit -1 with an empty error.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit. Trimming drops the final newline, so
    // tests can compare with the bare sentence.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError()).trimmed()};
}

class EntryTest : public ::testing::Test
{
protected:
    QString file(const QString &name) const { return QString::fromStdString((home.path() / name.toStdString()).string()); }
    FakeHome home;
};

TEST_F(EntryTest, DrawsTheIcon)
{
    const Outcome run = tovask({u"--icon"_s, file(u"icon.png"_s)}, home);
    ASSERT_EQ(run.exit, 0) << run.error.toStdString();
    const QImage icon(file(u"icon.png"_s));
    ASSERT_EQ(icon.size(), QSize(1024, 1024));
    // The fifth point lies halfway down the left side, so a clear margin is checked there as well
    // as in the corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1023, 0), QPoint(0, 1023), QPoint(1023, 1023), QPoint(40, 512)}) {
        EXPECT_EQ(icon.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
    // Between the eyes, the head is orange.
    const QColor head = icon.pixelColor(512, 530);
    // The tolerance of 0.02 is about 5 steps of 255 in each channel.
    EXPECT_NEAR(head.redF(), 0.98, 0.02);
    EXPECT_NEAR(head.greenF(), 0.41, 0.02);
    EXPECT_NEAR(head.blueF(), 0.16, 0.02);
    EXPECT_EQ(head.alpha(), 255);
    // The eyes are ink, and the square is cream where the head does not reach.
    EXPECT_LT(icon.pixelColor(92 + 295, 92 + 437).lightnessF(), 0.2);
    EXPECT_GT(icon.pixelColor(150, 150).lightnessF(), 0.9);
}

TEST_F(EntryTest, ReportsTheSystemsErrorWhenTheIconCannotBeWritten)
{
    const Outcome run = tovask({u"--icon"_s, file(u"missing/icon.png"_s)}, home);
    EXPECT_NE(run.exit, 0);
    // Compared whole: any further line on standard error would fail this too.
    EXPECT_EQ(run.error.toStdString(), "No such file or directory");
}

TEST_F(EntryTest, RendersThePreviewsAndPassesItsChecks)
{
    const Outcome run = tovask({u"--render"_s, file(u"panel.png"_s)}, home);
    ASSERT_EQ(run.exit, 0) << run.error.toStdString();
    const QImage panel(file(u"panel.png"_s));
    // Only panel.png is named on the command line; setup.png appears beside it under a fixed name.
    const QImage setup(file(u"setup.png"_s));
    EXPECT_FALSE(panel.isNull());
    EXPECT_FALSE(setup.isNull());
    EXPECT_EQ(panel.width() % 2, 0);
    EXPECT_GT(RenderMode::amberPixels(panel), 100);
    EXPECT_TRUE(home.calls().empty()) << "the render mode never contacts the service";
}

TEST_F(EntryTest, WritesNothingWhenTheRenderFolderIsMissing)
{
    const Outcome run = tovask({u"--render"_s, file(u"missing/panel.png"_s)}, home);
    EXPECT_NE(run.exit, 0);
    EXPECT_EQ(run.error.toStdString(), "No such file or directory");
    // The mode must not create the missing folder to make room for its output.
    EXPECT_FALSE(QDir(file(u"missing"_s)).exists());
}

// The output path as the file system has it, started without Qt's argument handling in
// the way: an entry Qt would take as an option of its own, and bytes that are not UTF-8.
TEST_F(EntryTest, TakesTheOutputPathRawAndByteForByte)
{
    struct Row
    {
        const char *mode;
        std::string path;
        // In sorted order, as the directory listing is sorted before the comparison; "-reverse"
        // comes before "setup.png".
        std::vector<std::string> written;
    };
    const std::vector<Row> rows = {
        {"--icon", "-reverse", {"-reverse"}},
        {"--icon", "caf\xE9.png", {"caf\xE9.png"}},
        {"--render", "-reverse", {"-reverse", "setup.png"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.path);
        QTemporaryDir folder;
        ChildProcess::Launch launch;
        launch.executable = TOVASK_PROGRAM;
        launch.arguments = {row.mode, row.path};
        // The paths are relative, so they resolve in this folder. It is new for each row, and the
        // listing below holds nothing but what this run wrote.
        launch.directory = folder.path().toStdString();
        std::vector<std::string> environment;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable(*entry);
            // The equals sign is part of the prefix, so a variable whose name merely begins with
            // DISPLAY is kept.
            if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=")) {
                environment.emplace_back(variable);
            }
        }
        launch.environment = std::make_shared<const ChildEnvironment>(std::move(environment));
        ChildProcess program(launch, std::chrono::minutes(2));
        ASSERT_EQ(program.wait(), 0);
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(launch.directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.written);
        const std::filesystem::path written = std::filesystem::path(launch.directory) / row.path;
        std::ifstream png(written, std::ios::binary);
        // Zeroed, so a missing or shorter file compares unequal instead of leaving stray bytes.
        char signature[4] = {};
        png.read(signature, sizeof signature);
        EXPECT_EQ(std::string(signature, 4), "\x89PNG");
    }
}

TEST_F(EntryTest, StartsTheTrayApplicationForAnyOtherCommandLine)
{
    for (const QStringList &arguments : {QStringList{u"--icon"_s}, QStringList{u"--ICON"_s, file(u"x.png"_s)},
                                         QStringList{u"--render"_s, file(u"a.png"_s), file(u"b.png"_s)}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Each row starts from an untouched home, but the output paths in the arguments point into
        // the fixture's home, which is where the checks below look for them.
        FakeHome fresh;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, QString::fromStdString(fresh.path().string()));
        environment.insert(u"XDG_RUNTIME_DIR"_s, QString::fromStdString(fresh.path().string()));
        // Gives the tray application a platform to start on where the machine has no display.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TOVASK_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted());
        // The tray application keeps running until it is told to stop.
        EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_FALSE(QFile::exists(file(u"x.png"_s)));
        EXPECT_FALSE(QFile::exists(file(u"a.png"_s)));
    }
}

TEST(RenderModeTest, FindsTheMinimizeControlInEveryPanelState)
{
    FakeHome home;
    Voice voice;
    voice.setListening(true);
    for (const bool settings : {false, true}) {
        SCOPED_TRACE(settings);
        Panel panel(voice, 240, settings);
        QImage image = RenderMode::render(panel);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(RenderMode::amberPixels(image), 100);
        // The same panel with its top-right corner painted over has no control left.
        QPainter painter(&image);
        // The painter counts in points and image.width() in pixels, two to a point: an image 684
        // wide ends at 342 points, and the patch covers 276 to 342.
        painter.fillRect(QRectF(image.width() / 2.0 - 66, 0, 66, 72), Palette::paper());
        painter.end();
        EXPECT_LE(RenderMode::amberPixels(image), 100);
    }
    // A null image counts as no amber at all, so a failed render cannot pass the check.
    EXPECT_EQ(RenderMode::amberPixels(QImage()), 0);
}

} // namespace
