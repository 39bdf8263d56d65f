/*
 * Drives the panel through its controller and checks what the widgets show, which commands a click
 * runs, and how the body grows, scrolls and keeps the keyboard focus. The fixture supplies the
 * controller, the fake home whose service records its calls, and a count of dismissals. Table
 * tests replace the controller, arrange its state and then build a panel on it; others change the
 * controller under a living panel to see it follow. Commands finish asynchronously, so settle() or
 * waitUntil() comes before their effects are read. Checks of real geometry also need the panel
 * shown and its events processed.
 */
#include "entry/rendermode.h"
#include "shell/messageline.h"
#include "shell/minimizebutton.h"
#include "ui/palette.h"
#include "shellfixture.h"
#include "shell/panel.h"
#include "shell/settingsview.h"
#include "shell/shellbutton.h"
#include "shell/statusrow.h"
#include "ui/scrollbody.h"

#include "fakepermissions.h"
#include "setup/helpwindow.h"
#include "setup/voicesetup.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <filesystem>
#include <functional>

namespace {

// The configuration the settings treat as the normal one: with it they say "Option dictation",
// while a shortcut of f5 turns that into "Custom dictation". Tests that need a variation copy it
// and change the copy.
const nlohmann::json standard = {{"shortcut", "right_alt"},  {"activation", "hold"},
                                 {"bindings", nlohmann::json::array()},
                                 {"model_id", "whisper.large-v3-turbo.q8_0"},
                                 {"language", "auto"},       {"output", "insert"},
                                 {"max_hold_seconds", 120}};

// QColor compares its components exactly, so the expected dot has to be built from the same
// fractions as the shown one; a merely similar green fails.
QColor green()
{
    return QColor::fromRgbF(0.18f, 0.55f, 0.35f);
}

} // namespace

class PanelTest : public ShellTest
{
protected:
    // Doubles as input and record: a test sets playbackOn to grant or refuse access and reads from
    // opened which panes were asked for.
    FakePermissions permissions;
};

// One controller state and what the panel must show for it. The fields after arrange are
// expectations, and the rows fill them by position, so a new field has to go into every row in the
// same place.
struct PanelCase
{
    const char *name;
    std::function<void(Voice &)> arrange;
    QColor dot;
    bool sourcesEnabled;
    bool pauseShown;
    const char *primary;
    // Expected of the primary button alone; the source buttons have their own flag because they
    // can differ. While dictating outside a session the sources stay enabled and the primary
    // button does not.
    bool actionsEnabled;
    // Shared by the workspace and the open-file buttons, which are expected to be enabled or
    // disabled together.
    bool bottomEnabled;
    const char *workspace;
    bool titleShown;
    bool spinner;
};

TEST_F(PanelTest, ControlsFollowTheControllerState)
{
    const QColor orange = Palette::orange();
    // The rows pin down which state wins when several hold. Listening gives the green dot, but
    // needed access turns it orange again. A running session hides the next title, locks the
    // sources and keeps the primary button enabled even during dictation, since that button is
    // then what stops the session. Working disables the primary and bottom buttons and shows the
    // spinner.
    const PanelCase cases[] = {
        {"idle, not listening", [](Voice &) {}, orange, true, false, "Start transcribing", true, true, "Workspace", false, false},
        {"listening with access", [](Voice &v) { v.setListening(true); }, green(), true, false, "Start transcribing", true,
         true, "Workspace", false, false},
        {"listening, access needed",
         [](Voice &v) {
             v.setListening(true);
             v.setNeedsAccess(true);
         },
         orange, true, false, "Start transcribing", true, true, "Workspace", false, false},
        {"live session hides the title",
         [](Voice &v) {
             v.setNextTitle(QStringLiteral("Standup"));
             v.setActive(QStringLiteral("s1"));
         },
         orange, false, true, "Stop & save", true, true, "View live", false, false},
        {"title outside a session", [](Voice &v) { v.setNextTitle(QStringLiteral("Standup")); }, orange, true, false,
         "Start transcribing", true, true, "Workspace", true, false},
        {"dictating outside a session",
         [](Voice &v) { v.updateHotkey({{"recording_requested", true}}); }, orange, true, false, "Start transcribing",
         false, true, "Workspace", false, false},
        {"dictating during a session",
         [](Voice &v) {
             v.updateHotkey({{"recording_requested", true}});
             v.setActive(QStringLiteral("s1"));
         },
         orange, false, true, "Stop & save", true, true, "View live", false, false},
        {"working", [](Voice &v) { v.setWorking(true); }, orange, false, false, "Start transcribing", false, false,
         "Workspace", false, true},
        {"a recent transcript", [](Voice &v) { v.finish(QStringLiteral("r1")); }, orange, true, false,
         "Start transcribing", true, true, "Last transcript", false, false},
    };
    for (const PanelCase &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        // Built after the state is arranged, so the table tests what the constructor shows;
        // following later changes is left to the tests that alter a living panel.
        Panel panel(*voice, 600, false, permissions);
        EXPECT_EQ(child<StatusRow>(panel, "status")->dot(), c.dot);
        for (const char *source : {"source.microphone", "source.system", "source.both"}) {
            EXPECT_EQ(child(panel, source)->isEnabled(), c.sourcesEnabled) << source;
        }
        // The panel is not shown in this test, so isVisible() would be false for every child.
        // isVisibleTo(&panel) asks instead whether the child would appear along with the panel.
        EXPECT_EQ(child(panel, "pause")->isVisibleTo(&panel), c.pauseShown);
        EXPECT_EQ(child(panel, "primary")->text(), QString::fromUtf8(c.primary));
        EXPECT_EQ(child(panel, "primary")->isEnabled(), c.actionsEnabled);
        EXPECT_EQ(child(panel, "workspace")->isEnabled(), c.bottomEnabled);
        EXPECT_EQ(child(panel, "openFile")->isEnabled(), c.bottomEnabled);
        EXPECT_EQ(child(panel, "workspace")->text(), QString::fromUtf8(c.workspace));
        EXPECT_EQ(child<QWidget>(panel, "titleRow")->isVisibleTo(&panel), c.titleShown);
        EXPECT_EQ(child<QWidget>(panel, "spinner")->isVisibleTo(&panel), c.spinner);
        EXPECT_TRUE(child(panel, "tovask.menu.minimize")->isVisibleTo(&panel));
    }
}

TEST_F(PanelTest, PausedSessionShowsPausedAndResume)
{
    voice->setActive(QStringLiteral("s1"));
    Panel panel(*voice, 600, false, permissions);
    EXPECT_TRUE(child<QWidget>(panel, "clock")->isVisibleTo(&panel));
    EXPECT_EQ(child(panel, "pause")->accessibleName(), QStringLiteral("Pause"));

    // The panel already exists, so the change has to reach it through the controller. No events
    // are processed before the checks, which means the widgets must be updated within the call
    // itself.
    voice->setPaused(true);
    EXPECT_TRUE(child<QLabel>(panel, "paused")->isVisibleTo(&panel));
    EXPECT_FALSE(child<QWidget>(panel, "clock")->isVisibleTo(&panel));
    EXPECT_EQ(child(panel, "pause")->accessibleName(), QStringLiteral("Resume"));
    // The accessible name and the drawn symbol are checked separately, because either could be
    // left behind when the button changes its meaning.
    EXPECT_EQ(child<ShellButton>(panel, "pause")->symbol(), QStringLiteral("play.fill"));
}

TEST_F(PanelTest, ControlsCallTheController)
{
    Panel panel(*voice, 600, false, permissions);
    child(panel, "source.system")->click();
    EXPECT_EQ(voice->source(), Source::system);

    // The title is set first because there must be one for the clear button to remove; otherwise
    // the check below would pass without the click doing its work.
    voice->setNextTitle(QStringLiteral("Standup"));
    child(panel, "clearTitle")->click();
    EXPECT_FALSE(voice->nextTitle());

    child(panel, "tovask.menu.minimize")->click();
    EXPECT_EQ(dismissals, 1);

    child(panel, "workspace")->click();
    // Lets the workspace command end before a session is started and the next command is sent.
    settle();
    voice->setActive(QStringLiteral("s9"));
    child(panel, "pause")->click();
    settle();
    // Kept in one variable so that the begin and end iterators below belong to the same list.
    const auto made = calls();
    EXPECT_NE(std::find(made.begin(), made.end(), "ui open"), made.end());
    // Matches on the word and the session id instead of the whole line, so the order of the
    // arguments does not matter, but a pause sent for another session fails.
    EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const std::string &c) { return c.find("pause") != std::string::npos && c.find("s9") != std::string::npos; }));
}

TEST_F(PanelTest, StatusRowOpensSettingsAndReloadsMicrophones)
{
    Panel panel(*voice, 600, false, permissions);
    const QSize closed = panel.size();
    child(panel, "status")->click();
    EXPECT_TRUE(panel.settings());
    EXPECT_TRUE(panel.settingsView()->isVisibleTo(&panel));
    EXPECT_EQ(child(panel, "settingsButton")->accessibleName(), QStringLiteral("Back"));
    // Holds only while the limit of 600 is above both body heights. A limit of 500, for instance,
    // would cut the 520 and leave a smaller difference.
    EXPECT_EQ(panel.height() - closed.height(), 200); // body 520 instead of 320
    // The view changes at once, whereas the microphone list is asked for in a command that ends
    // later, so the call is waited for.
    ASSERT_TRUE(waitUntil([this] {
        const auto made = calls();
        return std::find(made.begin(), made.end(), "live sources") != made.end();
    }));
    child(panel, "settingsButton")->click();
    EXPECT_FALSE(panel.settings());
    // Going back has to undo the growth completely, or the panel would get taller with every visit
    // to the settings.
    EXPECT_EQ(panel.size(), closed);
}

// A long message is cut to four lines; the panel grows to show them, and keeps its size
// for a one-line one.
TEST_F(PanelTest, LongMessageKeepsFourLinesAndThePanelGrowsForThem)
{
    Panel panel(*voice, 600, false, permissions);
    panel.show();
    // Measured without a message. A one-line message must leave it unchanged, and the six-line one
    // below must exceed it.
    const QSize before = panel.size();
    voice->setMessage(QStringLiteral("Could not start"));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.size(), before);
    // Six short lines with explicit breaks, so the count does not depend on the font or on where
    // words wrap: four are kept and the last is certain to be dropped.
    voice->setMessage(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
    QCoreApplication::processEvents();
    auto *message = child<MessageLine>(panel, "message");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->lines(), 4);
    // Compares the beginning only, which leaves open how the end of the fourth line marks the cut.
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("one\ntwo\nthree\nfour")));
    EXPECT_FALSE(message->text().contains(QStringLiteral("six")));
    EXPECT_GT(panel.height(), before.height());
    EXPECT_EQ(panel.size().width(), before.width());
}

TEST_F(PanelTest, ShortScreenScrollsInsideTheBodyLimit)
{
    Panel panel(*voice, 60, false, permissions);
    panel.show();
    QCoreApplication::processEvents();
    auto *body = child<QScrollArea>(panel, "body");
    EXPECT_EQ(body->height(), 60);
    // Everything outside the body has a fixed height, so the limit alone decides how tall the
    // panel gets. Changing the spacing around the body means changing the 16 here too.
    EXPECT_EQ(panel.height(), 2 * Panel::padding + Panel::headerHeight + 16 + 60);
    // The maximum is the height of the content less that of the viewport: content of 320 in a body
    // of 60 would leave 260 to scroll. Above 0 means that the rest can still be reached.
    EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
}

TEST_F(PanelTest, RenderingsKeepTheMinimizeCornerAndTheirSize)
{
    voice->setListening(true);
    voice->setStatus(QStringLiteral("Hold Right Option to dictate"));
    voice->setSource(Source::both);
    // The three panels share one controller and stay alive together, so each image is taken before
    // the next change of state. Rendering them all at the end would draw the earlier panels in the
    // last state.
    Panel idle(*voice, 600, false, permissions);
    const QImage a = RenderMode::render(idle);

    voice->setEnabled(true);
    voice->setActive(QStringLiteral("preview"));
    voice->setMessage(QStringLiteral("Recording is still running."));
    Panel live(*voice, 600, false, permissions);
    const QImage b = RenderMode::render(live);

    voice->setPaused(true);
    voice->setWorking(true);
    Panel settings(*voice, 240, true, permissions);
    const QImage c = RenderMode::render(settings);

    for (const QImage *image : {&a, &b, &c}) {
        EXPECT_GT(RenderMode::amberPixels(*image), 100);
    }
    // A live session with a one-line message must take the same room as the idle panel; otherwise
    // the panel would jump when a recording starts.
    EXPECT_EQ(a.size(), b.size());
    // Images are rendered at twice the panel's logical size. At that scale the 736 below stands
    // for a height of 368, which is the body limit of 240 plus 128 around it.
    EXPECT_EQ(a.width(), 2 * Panel::width);
    EXPECT_LE(c.height(), 736);
    // Opening settings from the constructor reloads nothing: renders run no commands.
    EXPECT_TRUE(calls().empty());
}

// One controller state and what the settings view must show for it. As in the panel's table, the
// rows are filled by position.
struct SettingsCase
{
    const char *name;
    std::function<void(Voice &)> arrange;
    const char *firstSwitch;
    // Covers the microphone, either-Option, toggle and live-typing rows together. They need
    // dictation to be on and the standard shortcut: with f5 they stay hidden although dictation is
    // enabled.
    bool detailsShown;
    const char *shortcut;
    bool recallEnabled;
    // Combined with switchesEnabled when checked, as is the next flag, so a row gives only the
    // reason specific to the control. Dictating has true here and false there, and the switch is
    // expected to be disabled.
    bool retainEnabled;
    bool nextTranscriptEnabled;
    // Quitting is expected to be refused both during a live session and while dictating, so that
    // neither is cut off.
    bool quitEnabled;
    bool switchesEnabled;
};

TEST_F(PanelTest, SettingsViewFollowsTheControllerState)
{
    // Names a shortcut and nothing else, so the view also has to cope with a configuration that
    // lacks the remaining keys. The table captures it by reference, which holds because the rows
    // run within this test.
    const nlohmann::json custom = {{"shortcut", "f5"}};
    const SettingsCase cases[] = {
        {"dictation off", [](Voice &v) { v.updateHotkey({{"enabled", false}, {"configuration", standard}}); },
         "Option dictation", false, "Retry shortcut", false, true, true, true, true},
        {"dictation on", [](Voice &v) { v.updateHotkey({{"enabled", true}, {"configuration", standard}}); },
         "Option dictation", true, "Retry shortcut", false, true, true, true, true},
        {"custom shortcut", [&](Voice &v) { v.updateHotkey({{"enabled", true}, {"configuration", custom}}); },
         "Custom dictation", false, "Reset to Right Option", false, true, true, true, true},
        {"last dictation known",
         [](Voice &v) { v.updateHotkey({{"enabled", true}, {"last_session_id", "d1"}, {"configuration", standard}}); },
         "Option dictation", true, "Retry shortcut", true, true, true, true, true},
        {"live session",
         [](Voice &v) {
             v.updateHotkey({{"enabled", true}, {"last_session_id", "d1"}, {"configuration", standard}});
             v.setActive(QStringLiteral("s1"));
         },
         "Option dictation", true, "Retry shortcut", true, false, false, false, true},
        {"dictating",
         [](Voice &v) {
             v.updateHotkey({{"enabled", true}, {"last_session_id", "d1"}, {"recording_requested", true}, {"configuration", standard}});
         },
         "Option dictation", true, "Retry shortcut", false, true, true, false, false},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        Panel panel(*voice, 600, true, permissions);
        EXPECT_EQ(child(panel, "dictation")->text(), QString::fromUtf8(c.firstSwitch));
        for (const char *detail : {"mic", "eitherOption", "toggle", "liveTyping"}) {
            EXPECT_EQ(child(panel, detail)->isVisibleTo(&panel), c.detailsShown) << detail;
        }
        // These three do not depend on dictation being on, so they are checked without a column in
        // the table.
        for (const char *always : {"dictation", "retainAudio", "login"}) {
            EXPECT_TRUE(child(panel, always)->isVisibleTo(&panel)) << always;
        }
        EXPECT_EQ(child(panel, "shortcut")->text(), QString::fromUtf8(c.shortcut));
        EXPECT_EQ(child(panel, "copyLast")->isEnabled(), c.recallEnabled);
        EXPECT_EQ(child(panel, "insertLast")->isEnabled(), c.recallEnabled);
        // A live session locks this switch while the dictation and login switches stay usable;
        // dictating locks them together.
        EXPECT_EQ(child(panel, "retainAudio")->isEnabled(), c.retainEnabled && c.switchesEnabled);
        EXPECT_EQ(child(panel, "nextTranscript")->isEnabled(), c.nextTranscriptEnabled && c.switchesEnabled);
        EXPECT_EQ(child(panel, "quit")->isEnabled(), c.quitEnabled);
        EXPECT_EQ(child(panel, "dictation")->isEnabled(), c.switchesEnabled);
        EXPECT_EQ(child(panel, "login")->isEnabled(), c.switchesEnabled);
    }
}

TEST_F(PanelTest, ShortcutRepairChoosesTheEitherOptionBinding)
{
    struct Case
    {
        // The names of the last two fields differ in role: restoring is set on the controller,
        // while binding is the expected presence of the left key in the command.
        const char *name;
        nlohmann::json configuration;
        bool restoring;
        bool binding;
    };
    nlohmann::json either = standard;
    // json::array keeps the outer list an array, and the inner list of key and value pairs becomes
    // an object, giving one binding. Without the explicit array the nested braces could be read as
    // another shape.
    either["bindings"] = nlohmann::json::array({{{"shortcut", "left_alt"}, {"activation", "hold"}}});
    // A custom shortcut loses its left binding although it had one, because the reset means Right
    // Option alone. Restoring adds the binding although the configuration has none. In the other
    // two rows the command repeats what the configuration holds.
    const Case cases[] = {
        {"custom resets to Right Option alone", {{"shortcut", "f5"}, {"bindings", either["bindings"]}}, true, false},
        {"restoring adds the left key", standard, true, true},
        {"otherwise keeps the current choice", either, false, true},
        {"otherwise keeps the current choice (off)", standard, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        voice->updateHotkey({{"enabled", true}, {"configuration", c.configuration}});
        voice->setRestoringOption(c.restoring);
        Panel panel(*voice, 600, true, permissions);
        // Counted after the panel is built, so exactly one further call can be put down to the
        // click.
        const auto before = calls().size();
        child(panel, "shortcut")->click();
        settle();
        const auto made = calls();
        ASSERT_EQ(made.size(), before + 1);
        // rfind with a start position of 0 can match only at the very beginning, so 0 means that
        // the command starts with these words.
        EXPECT_EQ(made.back().rfind("hotkey set right_alt", 0), 0u) << made.back();
        EXPECT_EQ(made.back().find("--binding hold:left_alt") != std::string::npos, c.binding) << made.back();
    }
}

TEST_F(PanelTest, MacAudioOpensThePaneOrTheSetup)
{
    // The fixture's controller is replaced by one that uses the fake permissions, so its setup
    // sees playbackOn too. The new one has no dismiss callback yet, hence the line that follows.
    voice = std::make_unique<Voice>(permissions);
    voice->dismiss = [this] { ++dismissals; };
    Panel panel(*voice, 600, true, permissions);

    permissions.playbackOn = true;
    child(panel, "macAudio")->click();
    EXPECT_EQ(permissions.opened, QStringList{QStringLiteral("Privacy_ScreenCapture")});
    // With access granted the click opens the pane directly: nothing is dismissed and no setup
    // window is created.
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(voice->setup().window(), nullptr);

    // Without access the setup window opens and asks for it, which opens the sound settings.
    permissions.playbackOn = false;
    child(panel, "macAudio")->click();
    EXPECT_EQ(dismissals, 1);
    EXPECT_NE(voice->setup().window(), nullptr);
    // The record is not cleared between the clicks, so the first entry comes from the click with
    // access and the second from the setup.
    EXPECT_EQ(permissions.opened,
              (QStringList{QStringLiteral("Privacy_ScreenCapture"), QStringLiteral("Privacy_ScreenCapture")}));
}

TEST_F(PanelTest, PickedTitleIsDroppedOnceASessionRunsOrACommandWorks)
{
    SettingsView::chooseTitle(*voice, QStringLiteral("Planning"));
    EXPECT_EQ(voice->nextTitle(), QStringLiteral("Planning"));

    // A choice made while a session runs must be ignored, so the title picked before it stays.
    voice->setActive(QStringLiteral("s1"));
    SettingsView::chooseTitle(*voice, QStringLiteral("Retro"));
    EXPECT_EQ(voice->nextTitle(), QStringLiteral("Planning"));

    // The session is ended first so that working is the sole reason for the refusal. The choice
    // here is to have no title, and ignoring it means that "Planning" survives.
    voice->setActive(std::nullopt);
    voice->setWorking(true);
    SettingsView::chooseTitle(*voice, std::nullopt);
    EXPECT_EQ(voice->nextTitle(), QStringLiteral("Planning"));
}

TEST_F(PanelTest, MicrophoneMenuChecksTheChosenInputAndConfiguresWithIt)
{
    nlohmann::json configuration = standard;
    configuration["input_device"] = 3;
    configuration["input_device_name"] = "Built-in";
    voice->updateHotkey({{"enabled", true}, {"configuration", configuration}});
    Panel panel(*voice, 600, true, permissions);
    auto *menu = panel.findChild<QMenu *>(QStringLiteral("micMenu"));
    ASSERT_NE(menu, nullptr);
    // The name comes from the configuration, so the chosen device can be named although the menu
    // does not list it.
    EXPECT_EQ(child<QLabel>(panel, "micName")->text(), QStringLiteral("Built-in"));
    QStringList names;
    QStringList selected;
    for (QAction *action : menu->actions()) {
        names << action->text();
        // The mark is read from a property of the action and not from its text, which stays the
        // plain name of the device.
        if (action->property("selected").toBool()) {
            selected << action->text();
        }
    }
    // The only known input is the system default; the chosen one is not in the list yet.
    EXPECT_EQ(names, (QStringList{QStringLiteral("System default"), QString(), QStringLiteral("Check for microphones")}));
    EXPECT_TRUE(selected.isEmpty());

    // The first entry is the system default. Choosing it has to drop device 3 from the command
    // instead of passing it on, so the option must be absent altogether.
    menu->actions().front()->trigger();
    settle();
    const auto made = calls();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back().find("--input-device"), std::string::npos) << made.back();
}

TEST_F(PanelTest, LongTextsAreShortenedInsideThePanelWidth)
{
    const QString longName = QStringLiteral("Family 17h (Models 10h-1fh) HD Audio Controller Analog Stereo Microphone");
    struct Case
    {
        const char *name;
        bool settings;
        std::function<void(Voice &)> arrange;
        const char *shortened;
    };
    // The two texts sit in different views, so each row says which view to open and which widget
    // must give way.
    const Case cases[] = {
        {"next title", false, [&](Voice &v) { v.setNextTitle(longName); }, "nextTitle"},
        {"dictation mic", true,
         [&](Voice &v) {
             nlohmann::json configuration = standard;
             configuration["input_device"] = 3;
             configuration["input_device_name"] = longName.toStdString();
             v.updateHotkey({{"enabled", true}, {"configuration", configuration}});
         },
         "micName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        Panel panel(*voice, 600, c.settings, permissions);
        panel.show();
        QCoreApplication::processEvents();
        auto *body = child<QScrollArea>(panel, "body");
        // Without shortening, a long text would raise the content's minimum width and push it past
        // the viewport.
        EXPECT_LE(body->widget()->width(), body->viewport()->width());
        auto *shortened = child<QWidget>(panel, c.shortened);
        // Narrower than it would like to be: proof that the text really was too long for its
        // place. With a short name the checks around this one would pass without testing a thing.
        EXPECT_LT(shortened->width(), shortened->sizeHint().width());
        // The mapped point is one past the widget's last column, so being equal to the viewport's
        // width still counts as inside.
        EXPECT_LE(shortened->mapTo(body->viewport(), QPoint(shortened->width(), 0)).x(), body->viewport()->width());
        // Only a label carries the shortened string as its text; for another kind of widget the
        // width checks above have to do.
        if (auto *label = qobject_cast<QLabel *>(shortened)) {
            EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
            // The name starts after the row's own words instead of being drawn over them.
            const auto *row = child<QAbstractButton>(panel, "mic");
            // x() counts from the label's parent, so it can be compared with the width that the
            // row's own words take up in the row's font.
            EXPECT_GT(label->x(), QFontMetrics(row->font()).horizontalAdvance(row->text()));
        }
    }
}

TEST_F(PanelTest, WorkspaceReplyClosesThePopoverAfterTheViewIsGone)
{
    home.scenario({FakeHome::rule({"ui", "open"}, {{"ok", true}, {"data", nlohmann::json::object()}}, 0, 0.3),
                   {{"stdout", R"({"ok":true,"data":{}})"}}});
    auto panel = std::make_unique<Panel>(*voice, 600, true, permissions);
    child(*panel, "history")->click();
    // Shows that the request is still open when the panel is destroyed. If the reply had already
    // arrived, the test would not cover the case it is meant for.
    EXPECT_TRUE(voice->working());
    // The popover closes and opens again before the service answers: a new panel replaces this one.
    panel.reset();
    settle();
    // The dismissal must still happen, and just once, so the handling of the reply has to hang on
    // the controller and must not touch the panel that sent it.
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(voice->message().isEmpty());
}

TEST_F(PanelTest, AWordWiderThanTheBodyWrapsInsideIt)
{
    Panel panel(*voice, 600, false, permissions);
    panel.show();
    // The 96 letters form one word without a place to wrap, so the line has to insert break marks
    // itself or the content would become wider than the body.
    const QString message = QStringLiteral("Could not read session ") + QString(96, QLatin1Char('f')) + QStringLiteral(".");
    voice->setMessage(message);
    QCoreApplication::processEvents();
    auto *body = child<QScrollArea>(panel, "body");
    auto *line = child<MessageLine>(panel, "message");
    EXPECT_LE(body->widget()->width(), body->viewport()->width());
    EXPECT_LE(line->width(), body->viewport()->width());
    // Two lines are the least that shows wrapping. The upper bound matters for the last check: a
    // message needing more lines than the maximum would be cut and could not be restored.
    EXPECT_GE(line->lines(), 2);
    EXPECT_LE(line->lines(), MessageLine::maximumLines);
    // Nothing of the message is lost to the breaks.
    EXPECT_EQ(line->text().remove(MessageLine::wordBreak), message);
}

namespace {

const QString longTitle = QStringLiteral("Quarterly planning with the design, research and support teams, part two");
// Long enough to wrap to exactly four lines at the body's width, which the tables below rely on. A
// change of wording, font or panel width can change that count.
const QString fourLines = QStringLiteral("The service could not start the live session because the microphone is in "
                                         "use by another program. Close that program or choose another source, then "
                                         "try again.");

// Where a body's content lies, in the coordinates of the body's viewport.
QRect inViewport(const QScrollArea &body, const QWidget &widget)
{
    // The result moves with the scroll position: a widget 100 down in the content lies at y 60
    // once the body is scrolled by 40, and a negative y means it begins above the visible part.
    return QRect(widget.mapTo(body.viewport(), QPoint(0, 0)), widget.size());
}

} // namespace

// A view, a scroll position and a message to bring into sight, with the number of lines it is
// expected to take.
struct SightCase
{
    const char *name;
    bool settings;
    std::function<void(Voice &)> arrange;
    bool scrolledToBottom;
    QString message;
    // Checked exactly, so that a message cut to fewer lines cannot pass merely by fitting.
    int lines;
};

// A message that arrives while the body is scrolled anywhere is brought wholly into view.
TEST_F(PanelTest, NewMessagesComeIntoSight)
{
    const auto dictating = [](Voice &v) { v.setEnabled(true); };
    const auto titled = [](Voice &v) { v.setNextTitle(longTitle); };
    const SightCase cases[] = {
        {"settings at the top, a copy confirmed", true, dictating, false, QStringLiteral("Last dictation copied"), 1},
        {"settings at the bottom, an insertion refused", true, dictating, true,
         QStringLiteral("Click an editable field, then choose Insert last again."), 1},
        {"settings at the top, four lines", true, dictating, false, fourLines, 4},
        {"controls, four lines", false, [](Voice &) {}, false, fourLines, 4},
        {"controls with a long title, four lines", false, titled, false, fourLines, 4},
        {"controls with a long title, one line", false, titled, true, QStringLiteral("Could not start"), 1},
    };
    for (const SightCase &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        Panel panel(*voice, 600, c.settings, permissions);
        panel.show();
        QCoreApplication::processEvents();
        auto *body = child<QScrollArea>(panel, "body");
        // The position is set before the message arrives, as it would be for a user who has
        // already scrolled. If the content fits, maximum() is 0 and both choices mean the top.
        body->verticalScrollBar()->setValue(c.scrolledToBottom ? body->verticalScrollBar()->maximum() : 0);
        voice->setMessage(c.message);
        QCoreApplication::processEvents();
        auto *line = child<MessageLine>(panel, "message");
        // The line count, the height and the place are checked in turn. A line squeezed to half
        // its height would lie inside the viewport and still be unreadable.
        EXPECT_EQ(line->lines(), c.lines);
        EXPECT_GE(line->height(), c.lines * line->fontMetrics().lineSpacing());
        EXPECT_TRUE(body->viewport()->rect().contains(inViewport(*body, *line)))
            << inViewport(*body, *line).y() << "+" << line->height() << " in " << body->viewport()->height();
    }
}

// One state under a given body limit, and whether its content is expected to be taller than the
// body.
struct FitCase
{
    const char *name;
    bool settings;
    std::function<void(Voice &)> arrange;
    bool overflows;
    // Rows that leave it out get 600. The short-screen row sets 400, under which the same settings
    // and message that fit at 600 have to scroll.
    double limit = 600;
};

// The bar shows only when the content is taller than the body, and then beside it.
TEST_F(PanelTest, ScrollBarOnlyForRealOverflowAndBesideTheContent)
{
    const FitCase cases[] = {
        {"idle controls", false, [](Voice &) {}, false},
        {"controls with a one-line message", false, [](Voice &v) { v.setMessage(QStringLiteral("Could not start")); },
         false},
        {"controls with a long title", false, [](Voice &v) { v.setNextTitle(longTitle); }, false},
        {"settings with every dictation switch", true, [](Voice &v) { v.setEnabled(true); }, false},
        {"controls with four lines of message", false, [](Voice &v) { v.setMessage(fourLines); }, false},
        {"settings with four lines of message", true,
         [](Voice &v) {
             v.setEnabled(true);
             v.setMessage(fourLines);
         },
         false},
        {"settings with four lines on a short screen", true,
         [](Voice &v) {
             v.setEnabled(true);
             v.setMessage(fourLines);
         },
         true, 400},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        Panel panel(*voice, c.limit, c.settings, permissions);
        panel.show();
        QCoreApplication::processEvents();
        // Looked up as ScrollBody, not as the plain QScrollArea used elsewhere, because bar()
        // belongs to the derived class.
        auto *body = child<ScrollBody>(panel, "body");
        const QScrollBar *bar = body->bar();
        EXPECT_EQ(bar->isVisible(), c.overflows);
        // Its width must not depend on the bar, or texts would wrap anew whenever the bar came or
        // went, which could in turn change whether it is needed.
        const QWidget *content = body->widget();
        // The content keeps its column whether the bar shows or not.
        EXPECT_EQ(content->width(), Panel::width - 2 * Panel::padding);
        if (bar->isVisible()) {
            const QRect barArea(bar->mapTo(&panel, QPoint(0, 0)), bar->size());
            // The gap runs from the first column after the content to the bar's left edge: content
            // ending at 300 and a bar starting at 304 leave 4, the least allowed.
            EXPECT_GE(barArea.left() - content->mapTo(&panel, QPoint(content->width(), 0)).x(), 4);
            // QRect::right() is the last column inside the rectangle, so the panel's width less
            // one is the furthest the bar may reach.
            EXPECT_LE(barArea.right(), Panel::width - 1);
        } else {
            // Nothing is cut at the bottom edge.
            auto *last = c.settings ? child<QWidget>(panel, "quit") : child<QWidget>(panel, "bottomRow");
            // These are the bottom controls of the two views, so if they lie inside the viewport,
            // the content above them is not pushing them out.
            EXPECT_TRUE(body->viewport()->rect().contains(inViewport(*body, *last)));
        }
    }
}

struct FocusCase
{
    const char *name;
    bool settings;
    std::function<void(Voice &)> arrange;
    const char *pressed;
    // Where the keyboard is once the action is over; null: on the pressed control.
    const char *after;
};

// The keyboard stays where the user acted, or goes to the natural next control.
TEST_F(PanelTest, KeyboardStaysOnTheControlAfterItsAction)
{
    // The first three rows expect the focus to return to the pressed control. The last one opens
    // another view, where the first switch takes the focus because the user is heading there.
    const FocusCase cases[] = {
        {"Start transcribing", false, [](Voice &) {}, "primary", nullptr},
        {"a settings switch", true, [](Voice &v) { v.setEnabled(true); }, "toggle", nullptr},
        {"the first switch", true, [](Voice &) {}, "dictation", nullptr},
        {"the status row opens the settings", false, [](Voice &) {}, "status", "dictation"},
    };
    // Dictation stays on whatever a switch changes, so that every switch stays shown.
    nlohmann::json configured = FakeHome::rule({"hotkey"}, {{"ok", true}, {"data", {{"enabled", true}, {"configuration", standard}}}});
    // Lets the rule answer commands that merely begin with "hotkey", whatever arguments a switch
    // adds.
    configured["prefix"] = true;
    home.scenario({configured, {{"stdout", R"({"ok":true,"data":{}})"}}});
    for (const FocusCase &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        c.arrange(*voice);
        Panel panel(*voice, 600, c.settings, permissions);
        panel.show();
        panel.activateWindow();
        // Qt reports no focus widget while the application has no active window, so the
        // comparisons below would fail for the wrong reason without this wait.
        ASSERT_TRUE(waitUntil([&panel] { return panel.isActiveWindow(); }));
        auto *pressed = child<QAbstractButton>(panel, c.pressed);
        // click() does not move the focus by itself, so it is set first, as Tab would have done.
        pressed->setFocus(Qt::TabFocusReason);
        pressed->click();
        // The action has to be over before the focus is read. Qt moves the focus away from a
        // control that gets disabled, as controls are while the controller works, so it has to be
        // given back afterwards.
        settle();
        QCoreApplication::processEvents();
        QWidget *expected = c.after ? child<QWidget>(panel, c.after) : pressed;
        ASSERT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // The next Tab goes on from there, not back to the header.
        QTest::keyClick(expected, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr);
        // If the focus had been lost on the way, Tab would begin again at the top of the panel and
        // land on the header's button.
        EXPECT_NE(next, child<QWidget>(panel, "settingsButton"));
        EXPECT_TRUE(child<QWidget>(panel, "body")->isAncestorOf(next)) << next->objectName().toStdString();
    }
}

// Without the service nothing can start: the primary button offers its installation.
TEST_F(PanelTest, WithoutTheServiceThePrimaryButtonOffersItsInstallation)
{
    // Takes the service's program out of the fake home. The controller learns of it at the refresh
    // below, with the panel already built.
    std::filesystem::remove(home.path() / ".local" / "bin" / "tovask");
    Panel panel(*voice, 600, false, permissions);
    voice->refresh();
    settle();
    auto *primary = child(panel, "primary");
    EXPECT_EQ(primary->text(), QStringLiteral("Install the service…"));
    // Taken after the refresh has settled, so its own calls do not count against the button.
    const auto before = calls().size();
    primary->click();
    EXPECT_EQ(dismissals, 1);
    ASSERT_NE(HelpWindow::current(), nullptr);
    EXPECT_EQ(HelpWindow::current()->section(), QStringLiteral("the-tovask-service"));
    EXPECT_TRUE(HelpWindow::current()->toPlainText().contains(QStringLiteral("service/install.sh")));
    EXPECT_EQ(calls().size(), before) << "no live session was asked for";
    HelpWindow::current()->close();
    // A window that deletes itself on closing does so through a deferred event, which waits for
    // the event loop. Sending it here gets rid of the window before the test goes on, so that it
    // is not left for a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The same panel and button are used again: once the program is back, a refresh alone has to
    // restore the usual text.
    home.installService();
    voice->refresh();
    settle();
    EXPECT_EQ(primary->text(), QStringLiteral("Start transcribing"));
}
