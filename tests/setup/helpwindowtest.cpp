// The built-in help: it opens at the section asked for, wherever the program runs from,
// and the setup window and the settings view open it where the desktop has no settings.
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "setup/accesspanel.h"
#include "setup/helpwindow.h"
#include "setup/voicesetup.h"
#include "shell/panel.h"
#include "shell/settingsview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// There is one current help window for the whole process, so each test must leave none behind for
// the next.
class HelpWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test may have closed the window already, so null is normal here.
        if (HelpWindow *open = HelpWindow::current()) {
            open->close();
        }
        // Closing leaves the deletion to a posted event. Sending it now means current() no longer
        // returns the old window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The text of the first line the window shows.
    static QString topLine(const HelpWindow &window) { return window.cursorForPosition(QPoint(12, 12)).block().text(); }
};

// The desktop's pane is requested first, and help opens because the fake refuses. The pane names
// differ from the anchors: "ListenEvent" leads to "input-monitoring" and "ScreenCapture" to
// "system-audio".
TEST_F(HelpWindowTest, OpensAtEachPermissionsSection)
{
    struct Section
    {
        const char *pane;
        const char *anchor;
        const char *heading;
    };
    const std::vector<Section> sections = {{"Accessibility", "accessibility", "Accessibility"},
                                           {"ListenEvent", "input-monitoring", "Input monitoring"},
                                           {"Microphone", "microphone", "Microphone"},
                                           {"ScreenCapture", "system-audio", "System audio"}};
    FakePermissions permissions;
    for (const Section &section : sections) {
        SCOPED_TRACE(section.pane);
        HelpWindow::permission(permissions, QString::fromUtf8(section.pane));
        HelpWindow *window = HelpWindow::current();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->section(), QString::fromUtf8(section.anchor));
        EXPECT_EQ(topLine(*window), QString::fromUtf8(section.heading));
        // Even the first section lies below the top of the page, so a position of 0 would mean
        // that no scrolling took place.
        EXPECT_GT(window->verticalScrollBar()->value(), 0);
    }
    EXPECT_EQ(permissions.opened, QStringList({u"Privacy_Accessibility"_s, u"Privacy_ListenEvent"_s,
                                               u"Privacy_Microphone"_s, u"Privacy_ScreenCapture"_s}));
    // One window, moved to the start when no section is asked for.
    HelpWindow *first = HelpWindow::current();
    // The same pointer shows that the open window is reused, not replaced.
    EXPECT_EQ(HelpWindow::open(), first);
    EXPECT_EQ(first->verticalScrollBar()->value(), 0);
    EXPECT_EQ(topLine(*first), u"Permissions on Linux"_s);
}

TEST_F(HelpWindowTest, ShowsTheRenderedPageBuiltIntoTheProgram)
{
    HelpWindow *window = HelpWindow::open(u"microphone"_s);
    const QString text = window->toPlainText();
    EXPECT_TRUE(text.startsWith(u"Permissions on Linux"_s));
    EXPECT_TRUE(text.contains(u"sudo usermod -aG input \"$USER\""_s));
    // Rendered, not shown as source.
    EXPECT_FALSE(text.contains(u"## "_s));
    // Backticks mark code in Markdown, so one left in the text would mean that the source is
    // shown.
    EXPECT_FALSE(text.contains(u"`"_s));
    // With openLinks off, the text browser does not follow a clicked link by itself.
    EXPECT_FALSE(window->openLinks());
}

TEST_F(HelpWindowTest, EscapeAndCtrlWCloseIt)
{
    // Each pass opens a window of its own, as the previous one has been deleted by then.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(key);
        HelpWindow *window = HelpWindow::open(u"microphone"_s);
        window->activateWindow();
        // The keys are meant for the active window, and activation arrives asynchronously from the
        // window system.
        ASSERT_TRUE(waitUntil([window] { return window->isActiveWindow(); }));
        QTest::keyClick(window, key, modifiers);
        EXPECT_FALSE(window->isVisible());
        // After this the window pointer is dead; only current() may be asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(HelpWindow::current(), nullptr);
    }
}

TEST_F(HelpWindowTest, TheDesktopsSettingsComeFirst)
{
    FakePermissions permissions;
    // Makes the fake accept the request, so the help has no reason to open.
    permissions.panesOpen = true;
    HelpWindow::permission(permissions, u"Microphone"_s);
    EXPECT_EQ(permissions.opened, QStringList{u"Privacy_Microphone"_s});
    EXPECT_EQ(HelpWindow::current(), nullptr);
}

TEST_F(HelpWindowTest, AllowAndTheAudioLinkOpenTheHelp)
{
    FakeHome home;
    home.installService();
    home.scenario(nlohmann::json::array({{{"stdout", R"({"ok":true,"data":{}})"}}}));
    FakePermissions permissions;
    {
        // The setup object ends with this block, but the help window stays open, so its life is
        // not tied to the setup that asked for it.
        VoiceSetup setup(permissions);
        for (const auto &[pane, anchor] : {std::pair{"ListenEvent", "input-monitoring"}, {"Microphone", "microphone"}}) {
            setup.ask(QString::fromUtf8(pane));
            ASSERT_NE(HelpWindow::current(), nullptr) << pane;
            EXPECT_EQ(HelpWindow::current()->section(), QString::fromUtf8(anchor));
        }
    }
    // Closed between the steps, so that the section found after the next click cannot be left over
    // from this one.
    HelpWindow::current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With playback available the link in the panel must still lead to the help.
    permissions.playbackOn = true;
    Voice voice;
    Panel panel(voice, 600, true, permissions);
    auto *link = panel.findChild<QAbstractButton *>(u"macAudio"_s);
    ASSERT_NE(link, nullptr);
    link->click();
    ASSERT_NE(HelpWindow::current(), nullptr);
    EXPECT_EQ(HelpWindow::current()->section(), u"system-audio"_s);
    HelpWindow::current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without an output to listen to, the setup window's button beside the line that says
    // so opens the same section.
    permissions.playbackOn = false;
    // Declared after the voice object and so destroyed before it, as show() hands that object to
    // the window.
    VoiceSetup setup(permissions);
    setup.show(voice);
    auto *access = setup.window()->findChild<AccessPanel *>();
    ASSERT_NE(access, nullptr);
    QAbstractButton *missing = nullptr;
    for (QAbstractButton *button : access->findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == u"Show Tovask in Finder"_s) {
            missing = button;
        }
    }
    ASSERT_NE(missing, nullptr);
    // The button exists even when its row is hidden, so finding it is not enough.
    ASSERT_TRUE(missing->isVisibleTo(access));
    missing->click();
    ASSERT_NE(HelpWindow::current(), nullptr);
    EXPECT_EQ(HelpWindow::current()->section(), u"system-audio"_s);
    setup.close();
    // The command must end before the voice object and the fake home go out of scope.
    waitUntil([&voice] { return !voice.working(); });
}

} // namespace
