// The setup window's size, built into two programs: one on the plain offscreen screen, one
// at twice the scale on a 1920 × 1080 screen (see CMakeLists.txt).
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "setup/accesspanel.h"
#include "setup/setupwindow.h"
#include "setup/voicesetup.h"
#include "ui/scrollbody.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

class SetupWindowTest : public ::testing::Test
{
protected:
    SetupWindowTest() { home.installService(); }

    // The setup window `setup` shows for `voice`.
    static SetupWindow *shown(VoiceSetup &setup, Voice &voice)
    {
        setup.show(voice);
        return qobject_cast<SetupWindow *>(setup.window());
    }

    FakeHome home;
    FakePermissions permissions;
};

// Grants that differ from what the setup object starts with, and system audio allowed a
// moment later (a sound server slow to answer the first look): the window keeps the
// size of its first frame.
TEST_F(SetupWindowTest, OpensAtTheSizeItKeeps)
{
    permissions.accessibilityOn = permissions.monitoringOn = permissions.microphoneOn = true;
    Voice voice;
    VoiceSetup setup(permissions);
    auto *window = shown(setup, voice);
    ASSERT_NE(window, nullptr);
    const QSize first = window->size();
    waitUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(window->size(), first);
    EXPECT_EQ(window->width(), AccessPanel::fixedWidth);

    const int before = window->panel()->height();
    permissions.playbackOn = true;
    setup.refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(setup.grants().playback);
    EXPECT_LT(window->panel()->height(), before);
    EXPECT_EQ(window->size(), first);
}

// A row that comes (the AltGr note) grows the window at once; once it goes, the window
// keeps its height while the user acts in it and shrinks back once it is left alone.
TEST_F(SetupWindowTest, ShrinksBackOnceTheChangeIsOver)
{
    Voice voice;
    VoiceSetup setup(permissions);
    auto *window = shown(setup, voice);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const int plain = window->height();
    if (plain + SetupWindow::frameAllowance >= window->screen()->availableGeometry().height()) {
        GTEST_SKIP() << "the screen is too short for the window to grow";
    }

    voice.setAltGr(true);
    ASSERT_TRUE(waitUntil([&] { return window->height() > plain; }));
    const int grown = window->height();
    voice.setAltGr(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->height(), grown) << "shrank at once";
    // The user moves the pointer in the window meanwhile: the shrink waits for that too.
    waitUntil([] { return false; }, std::chrono::milliseconds(SetupWindow::settleDelay / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->panel(), &move);
    waitUntil([] { return false; }, std::chrono::milliseconds(SetupWindow::settleDelay * 3 / 4));
    EXPECT_EQ(window->height(), grown) << "shrank while the user acted";
    EXPECT_TRUE(waitUntil([&] { return window->height() == plain; }, std::chrono::seconds(3)));
    EXPECT_FALSE(window->body()->bar()->isVisible());
}

TEST_F(SetupWindowTest, FitsTheScreenAndScrollsTheRestIntoReach)
{
    Voice voice;
    VoiceSetup setup(permissions);
    auto *window = shown(setup, voice);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    const AccessPanel *panel = window->panel();
    const ScrollBody *body = window->body();
    // Room for the title bar the window manager adds.
    EXPECT_LE(window->height() + SetupWindow::frameAllowance, std::max(available.height(), panel->height()));
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // Under a window manager: once its frame is known, the window is centred by it.
        ASSERT_TRUE(waitUntil([window] { return window->frameGeometry() != window->geometry(); }));
        QCoreApplication::processEvents();
        const QRect frame = window->frameGeometry();
        EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1) << frame.x() << "+" << frame.width();
        if (frame.height() < available.height()) {
            EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1) << frame.y() << "+" << frame.height();
        }
    }
    EXPECT_TRUE(available.contains(window->frameGeometry())) << window->frameGeometry().y() << " "
                                                             << window->frameGeometry().height();
    EXPECT_EQ(body->verticalScrollBar()->maximum() + body->viewport()->height(), panel->height());
    const bool fits = panel->height() + SetupWindow::frameAllowance <= available.height();
    EXPECT_EQ(window->height() == panel->height(), fits);
    EXPECT_EQ(body->bar()->isVisible(), !fits);
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        // A 1920 × 1080 screen at twice the scale is too short for the whole panel.
        EXPECT_EQ(window->screen()->devicePixelRatio(), 2);
        EXPECT_EQ(window->screen()->geometry().size(), QSize(960, 540));
        EXPECT_FALSE(fits);
    }
}

} // namespace
