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

#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class SetupWindowTest : public ::testing::Test
{
protected:
    SetupWindowTest() { home.installService(); }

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
    setup.show(voice);
    auto *window = qobject_cast<SetupWindow *>(setup.window());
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

TEST_F(SetupWindowTest, FitsTheScreenAndScrollsTheRestIntoReach)
{
    Voice voice;
    VoiceSetup setup(permissions);
    setup.show(voice);
    auto *window = qobject_cast<SetupWindow *>(setup.window());
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    const AccessPanel *panel = window->panel();
    const ScrollBody *body = window->body();
    // Room for the title bar the window manager adds.
    EXPECT_LE(window->height() + SetupWindow::frameAllowance, std::max(available.height(), panel->height()));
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
