/*
 * Checks what the setup panel shows, and what its buttons set off, against a fake home and fake
 * permissions. A test sets the state in the permissions and voice objects, then reads the panel
 * back through its child widgets, mostly found by text or accessible name. Permission changes are
 * made before a window opens or are followed by refresh(), while changes to the voice object have
 * to reach a panel that is already open. Commands run asynchronously, so recorded calls are read
 * only after a wait.
 */
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "platform/loginitem.h"
#include "setup/accesspanel.h"
#include "setup/setupbutton.h"
#include "setup/setupswitch.h"
#include "setup/voicesetup.h"
#include "ui/symbolview.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using nlohmann::json;
using Arguments = std::vector<std::string>;

namespace {

// The custom flag changes nothing but the shortcut, from right_alt to left_ctrl. That is enough
// for the panel to treat the configuration as the user's own and hide its retry button.
json listeningStatus(bool listening, bool custom = false)
{
    return {{"listening", listening},
            {"enabled", true},
            {"configuration",
             {{"shortcut", custom ? "left_ctrl" : "right_alt"},
              {"activation", "hold"},
              {"delivery_timing", "final"},
              {"bindings", json::array()},
              {"model_id", "whisper.large-v3-turbo.q8_0"},
              {"language", "auto"},
              {"output", "insert"},
              {"max_hold_seconds", 120}}}};
}

// Builds the objects in dependency order for each test and takes them down in reverse. The static
// helpers look only at child widgets, so they work on any panel, in a window or not.
class AccessPanelTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Row heights and line wrapping are checked in pixels and depend on the font, so it is set
        // before any widget exists.
        QApplication::setFont(QFont(QStringLiteral("Inter")));
        home.installService();
        // The reply reports listening as true, so a hotkey command that finishes in the middle of
        // a test does not turn the shortcut state off.
        home.scenario(json::array({{{"args", {"hotkey"}},
                                    {"prefix", true},
                                    {"stdout", json{{"ok", true}, {"data", listeningStatus(true)}}.dump()}}}));
        // Created after the service and its replies are in place, so that any command it starts
        // finds them.
        voice = std::make_unique<Voice>();
        setup = std::make_unique<VoiceSetup>(permissions);
    }
    void TearDown() override
    {
        // Lets a running command finish before its objects go. The result is not checked, so
        // running out of time here does not fail the test.
        waitUntil([this] { return !voice->working(); });
        // The setup window was given a reference to the voice object in show(), so the setup is
        // destroyed first.
        setup.reset();
        voice.reset();
    }
    // The panel of a freshly opened setup window.
    AccessPanel &open()
    {
        // The returned panel belongs to the window, so the reference is for use only while that
        // window stays open.
        setup->show(*voice);
        AccessPanel *panel = setup->window()->findChild<AccessPanel *>();
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // Returns the first child of the given type whose accessible name or text matches exactly, or
    // null. Hidden widgets are found too, so a result says nothing about visibility; shows()
    // answers that.
    template <typename Widget>
    static Widget *named(const AccessPanel &panel, const QString &name)
    {
        const auto all = panel.findChildren<Widget *>();
        const auto found = std::find_if(all.begin(), all.end(), [&](Widget *w) {
            return w->accessibleName() == name || w->text() == name;
        });
        return found == all.end() ? nullptr : *found;
    }
    // isVisibleTo() asks whether the widget would be seen if the panel were, so the answer does
    // not depend on the panel itself being on screen. A null widget counts as not shown, which
    // lets results of named() go straight in.
    static bool shows(const AccessPanel &panel, const QWidget *widget)
    {
        return widget != nullptr && widget->isVisibleTo(&panel);
    }
    static bool showsText(const AccessPanel &panel, const QString &text)
    {
        return shows(panel, named<QLabel>(panel, text));
    }
    // The buttons share the text "Allow", so the accessible name tells the rows apart. The names
    // keep the order of findChildren(), and the expected lists are compared in that order.
    static QStringList visibleAllowButtons(const AccessPanel &panel)
    {
        QStringList names;
        for (const SetupButton *button : panel.findChildren<SetupButton *>()) {
            if (button->text() == QStringLiteral("Allow") && button->isVisibleTo(&panel)) {
                names.append(button->accessibleName());
            }
        }
        return names;
    }
    // Drops the cat picture so that the permission marks are left, in row order. Visibility is not
    // looked at.
    static QList<SymbolView *> rowSymbols(const AccessPanel &panel)
    {
        QList<SymbolView *> symbols;
        for (SymbolView *symbol : panel.findChildren<SymbolView *>()) {
            if (symbol->name() != QStringLiteral("cat.fill")) {
                symbols.append(symbol);
            }
        }
        return symbols;
    }

    // Members are destroyed in reverse order, so the fake home and the permissions outlive the two
    // objects built on them.
    FakeHome home;
    FakePermissions permissions;
    // Held by pointer so that SetUp() can prepare the home first and a test can replace the pair
    // with new ones.
    std::unique_ptr<Voice> voice;
    std::unique_ptr<VoiceSetup> setup;
};

// The test area needs the first three permissions and a listening shortcut; Mac audio is optional.
// With only playback off, the list has one Allow button and the missing row shows, yet the test
// area stays. With only the microphone off, it goes although the shortcut listens.
TEST_F(AccessPanelTest, PermissionStatesDecideRowsHintAndTestArea)
{
    const QString tryHint = QStringLiteral("Choose Retry shortcut after granting permission. Allow any helper macOS identifies.");
    struct Case
    {
        const char *name;
        bool accessibility, monitoring, microphone, playback, listening;
        QStringList allow;
        // The missing row depends on playback alone in these cases, while the test area ignores
        // playback.
        bool missingRow, testArea;
    };
    const std::vector<Case> cases = {
        {"everything granted and listening", true, true, true, true, true, {}, false, true},
        {"dictation granted, not listening", true, true, true, true, false, {}, false, false},
        {"only Mac audio missing", true, true, true, false, true, {QStringLiteral("Allow Mac audio  ·  optional")}, true, true},
        {"nothing granted", false, false, false, false, true,
         {QStringLiteral("Allow Accessibility"), QStringLiteral("Allow Input Monitoring"), QStringLiteral("Allow Microphone"),
          QStringLiteral("Allow Mac audio  ·  optional")},
         true, false},
        {"microphone missing, listening", true, true, false, true, true, {QStringLiteral("Allow Microphone")}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        permissions.accessibilityOn = c.accessibility;
        permissions.monitoringOn = c.monitoring;
        permissions.microphoneOn = c.microphone;
        permissions.playbackOn = c.playback;
        // Set before the window opens, so the new panel starts from this case's state.
        voice->updateHotkey(listeningStatus(c.listening));
        // Makes open() build a new panel for each case. On the first pass no window is open yet,
        // so close() must accept that too.
        setup->close();
        AccessPanel &panel = open();

        EXPECT_EQ(visibleAllowButtons(panel), c.allow);
        // Same order as the rows in the panel, because index i pairs a permission with its symbol
        // below.
        const bool granted[] = {c.accessibility, c.monitoring, c.microphone, c.playback};
        const auto symbols = rowSymbols(panel);
        // An assertion that stops the test, since the loop indexes up to 3.
        ASSERT_EQ(symbols.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(symbols[i]->name(), granted[i] ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
            EXPECT_EQ(symbols[i]->accessibleName(), granted[i] ? QStringLiteral("Allowed") : QStringLiteral("Needs access"));
        }
        EXPECT_EQ(showsText(panel, QStringLiteral("Missing in Settings? Use + to add Tovask.")), c.missingRow);
        EXPECT_EQ(shows(panel, named<SetupButton>(panel, QStringLiteral("Show Tovask in Finder"))), c.missingRow);

        // The field exists in every case and is only hidden, so its placeholder can be checked
        // even where the test area is not shown.
        QLineEdit *field = panel.findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(shows(panel, field), c.testArea);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Click here and try dictation"));
        EXPECT_EQ(showsText(panel, QStringLiteral("Hold Right Option to dictate")), c.testArea);
        // The hint takes the place of the test area: exactly one of the two is visible.
        EXPECT_EQ(showsText(panel, tryHint), !c.testArea);
    }
}

// Guards the row layout: fixed height, both labels at their natural height, a gap of 3 pixels, and
// the pair centred.
TEST_F(AccessPanelTest, PermissionRowsKeepTitleAndSubtitleTogetherInTheMiddle)
{
    AccessPanel &panel = open();
    // Lets pending layout work run, as the geometry read below is not settled before that.
    QApplication::processEvents();
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("Accessibility"), QStringLiteral("Insert text where you’re typing.")},
        {QStringLiteral("Input Monitoring"), QStringLiteral("Recognize your dictation shortcut.")},
        {QStringLiteral("Microphone"), QStringLiteral("Hear your voice when you record.")},
        {QStringLiteral("Mac audio  ·  optional"), QStringLiteral("Hear calls and other Mac playback.")},
    };
    for (const auto &[titleText, subtitleText] : rows) {
        SCOPED_TRACE(titleText.toStdString());
        const QLabel *title = named<QLabel>(panel, titleText);
        const QLabel *subtitle = named<QLabel>(panel, subtitleText);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(subtitle, nullptr);
        const QWidget *row = title->parentWidget();
        // geometry() is relative to the parent, so the positions can be compared only if both
        // labels have the same one.
        ASSERT_EQ(subtitle->parentWidget(), row);
        EXPECT_EQ(row->height(), 42);
        EXPECT_EQ(title->height(), title->sizeHint().height());
        EXPECT_EQ(subtitle->height(), subtitle->sizeHint().height());
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A title with
        // top 4 and height 16 has bottom 19; a subtitle at top 23 then gives 23 - 19 - 1 = 3.
        EXPECT_EQ(subtitle->geometry().top() - title->geometry().bottom() - 1, 3);
        const int above = title->geometry().top();
        const int below = row->height() - 1 - subtitle->geometry().bottom();
        // An odd remainder cannot be split evenly: 7 free pixels become 3 above and 4 below, so a
        // difference of 1 is accepted.
        EXPECT_LE(std::abs(above - below), 1);
    }
}

// The panel has its own light colours, and the field must not pick up those of the application
// palette.
TEST_F(AccessPanelTest, StaysLightUnderADarkDesktopScheme)
{
    permissions.grantAll();
    voice->updateHotkey(listeningStatus(true));
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(40, 40, 40));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(230, 230, 230));
    // Translucent on purpose: the comparison below includes alpha, so an inherited placeholder
    // colour would show up there as well.
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 100));
    dark.setColor(QPalette::Highlight, QColor(30, 90, 200));
    dark.setColor(QPalette::HighlightedText, QColor(10, 10, 10));
    // Must come before the panel is built, so that the panel meets the dark palette from its
    // construction on.
    QApplication::setPalette(dark);
    // The palette belongs to the whole process and would leak into later tests. A destructor puts
    // it back even when an ASSERT leaves the test early.
    struct Restore
    {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{desktop};
    const AccessPanel panel(*voice, *setup);
    const QLineEdit *field = panel.findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    const QPalette &shown = field->palette();
    const struct
    {
        QPalette::ColorRole role;
        QColor colour;
    } expected[] = {
        {QPalette::Base, Qt::white},
        {QPalette::Text, QColor::fromRgbF(0.17f, 0.13f, 0.12f)},
        {QPalette::PlaceholderText, QColor::fromRgbF(0.4f, 0.36f, 0.32f)},
        {QPalette::Highlight, QColor::fromRgbF(0.98f, 0.41f, 0.16f)},
        {QPalette::HighlightedText, Qt::white},
    };
    for (const auto &[role, colour] : expected) {
        SCOPED_TRACE(static_cast<int>(role));
        // rgba() brings both sides to 8 bits per channel. QColor stores finer values, so comparing
        // the objects themselves could fail on rounding.
        EXPECT_EQ(shown.color(role).rgba(), colour.rgba());
    }
}

TEST_F(AccessPanelTest, GrantReachesTheOpenPanel)
{
    permissions.accessibilityOn = permissions.monitoringOn = permissions.microphoneOn = true;
    AccessPanel &panel = open();
    ASSERT_EQ(visibleAllowButtons(panel), QStringList{QStringLiteral("Allow Mac audio  ·  optional")});

    // "Allow" asks the setup object for that row's pane; the desktop refuses here.
    named<SetupButton>(panel, QStringLiteral("Allow Mac audio  ·  optional"))->click();
    // The row's pane name arrives with the prefix "Privacy_". Comparing the whole list also proves
    // that one click makes one request.
    EXPECT_EQ(permissions.opened, QStringList{QStringLiteral("Privacy_ScreenCapture")});

    permissions.playbackOn = true;
    // The panel opened before the grant must change in place; it is not opened again.
    setup->refresh();
    EXPECT_TRUE(visibleAllowButtons(panel).isEmpty());
    EXPECT_FALSE(showsText(panel, QStringLiteral("Missing in Settings? Use + to add Tovask.")));
}

// A custom shortcut hides the button, whereas a live session or a running command only disables
// it. Each case gets a new voice object, so the state of one does not carry into the next.
TEST_F(AccessPanelTest, RetryShortcutButton)
{
    struct Case
    {
        const char *name;
        // Runs after the panel is open, so the button has to follow the change by itself.
        std::function<void(Voice &)> arrange;
        bool shown, enabled;
    };
    const std::vector<Case> cases = {
        {"service's own configuration", [](Voice &) {}, true, true},
        {"custom configuration", [](Voice &v) { v.updateHotkey(listeningStatus(true, true)); }, false, false},
        {"live session", [](Voice &v) { v.setActive(QStringLiteral("s1")); }, true, false},
        {"command running", [](Voice &v) { v.setWorking(true); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        voice = std::make_unique<Voice>();
        setup = std::make_unique<VoiceSetup>(permissions);
        voice->updateHotkey(listeningStatus(true));
        AccessPanel &panel = open();
        c.arrange(*voice);
        SetupButton *retry = named<SetupButton>(panel, QStringLiteral("Retry shortcut"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(shows(panel, retry), c.shown);
        // For a hidden button the enabled state is left open, so the value in the custom case is
        // not used.
        if (c.shown) {
            EXPECT_EQ(retry->isEnabled(), c.enabled);
        }
        EXPECT_TRUE(shows(panel, named<SetupButton>(panel, QStringLiteral("Done"))));
        // The last case sets the flag by hand and no command will clear it, so TearDown() would
        // wait for its full time limit.
        voice->setWorking(false);
    }
}

TEST_F(AccessPanelTest, PendingEitherOptionRequestIsRetriedWithBothKeys)
{
    voice->setRestoringOption(true);
    voice->setStatus(QStringLiteral("Connecting…")); // keeps the automatic retry out of the way
    AccessPanel &panel = open();
    EXPECT_TRUE(
        showsText(panel, QStringLiteral("Tovask will retry both Option keys when the first three permissions are allowed.")));

    named<SetupButton>(panel, QStringLiteral("Retry shortcut"))->click();
    // Both conditions are needed: "not working" alone is also true before the command has started.
    ASSERT_TRUE(waitUntil([this] { return !home.calls().empty() && !voice->working(); }));
    // The most recent call is the one the click made. Its arguments are searched, so their
    // positions are not fixed by this test.
    const auto args = home.calls().back()["args"].get<Arguments>();
    EXPECT_NE(std::find(args.begin(), args.end(), "hold:left_alt"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "set"), args.end());
}

TEST_F(AccessPanelTest, DoneClosesTheWindow)
{
    AccessPanel &panel = open();
    named<SetupButton>(panel, QStringLiteral("Done"))->click();
    // The window is gone as soon as click() returns, without a turn of the event loop. The panel
    // reference must not be used from here on.
    EXPECT_EQ(setup->window(), nullptr);
}

// The autostart file, the voice object and the switch have to agree after each click.
TEST_F(AccessPanelTest, LoginSwitchFollowsTheLoginItem)
{
    AccessPanel &panel = open();
    SetupSwitch *login = named<SetupSwitch>(panel, QStringLiteral("Open at login"));
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isChecked());
    EXPECT_EQ(login->accessibleDescription(), QStringLiteral("Off"));
    // Kept as a number because the same switch is measured again once it is on.
    const qreal offKnob = login->knob().left();

    login->click();
    EXPECT_TRUE(QFile::exists(LoginItem::entryPath()));
    EXPECT_TRUE(voice->login());
    EXPECT_TRUE(login->isChecked());
    EXPECT_EQ(login->accessibleDescription(), QStringLiteral("On"));
    // Read right after the click with no events processed between, so the knob must already have
    // moved.
    EXPECT_GT(login->knob().left(), offKnob) << "the knob moves to the right end when on";
    // Autostart entries never wait for approval.
    EXPECT_FALSE(shows(panel, named<SetupButton>(panel, QStringLiteral("Review Login Items"))));

    // The second click has to remove the file, not just change the switch.
    login->click();
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    EXPECT_FALSE(login->isChecked());
}

TEST_F(AccessPanelTest, MessageIsCutToThreeLines)
{
    AccessPanel &panel = open();
    voice->setMessage(QStringLiteral("first line of the message\nsecond line of the message\nthird line of the "
                                     "message\nfourth line that must not be shown"));
    // Searched by its beginning, because the label holds the shortened text and an exact match on
    // the full message would fail.
    QLabel *message = nullptr;
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("first line"))) {
            message = label;
        }
    }
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(shows(panel, message));
    // Two line breaks make three lines; the fourth line is replaced by the ellipsis at the end.
    EXPECT_EQ(message->text().count(u'\n'), 2);
    EXPECT_FALSE(message->text().contains(QStringLiteral("fourth")));
    EXPECT_TRUE(message->text().endsWith(QStringLiteral("…")));

    // A long single paragraph wraps into lines of the content width; three are kept.
    const QString words = QStringLiteral("word ").repeated(200);
    // The input is 200 words without a line break, so both breaks in the result come from wrapping
    // at 409 pixels.
    const QString cut = AccessPanel::clamp(words, message->font(), 409, 3);
    EXPECT_EQ(cut.count(u'\n'), 2);
    const QFontMetrics metrics(message->font());
    for (const QString &line : cut.split(u'\n')) {
        // Holds for the last line too, so the ellipsis must fit within the width.
        EXPECT_LE(metrics.horizontalAdvance(line), 409);
    }
    // Text that fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(AccessPanel::clamp(QStringLiteral("short"), message->font(), 409, 3), QStringLiteral("short"));

    // An empty message hides the label instead of leaving a blank space.
    voice->setMessage(QString());
    EXPECT_FALSE(shows(panel, message));
}

// What the panel says about its own actions stays in the panel; failures of the settings
// and of the connection show here too.
TEST_F(AccessPanelTest, ShowsOnlyMessagesThatConcernIt)
{
    AccessPanel &panel = open();
    // Looks at all labels, because named() stops at the first match, which might be hidden while
    // another label with the same text is visible.
    const auto shown = [&panel](const QString &text) {
        for (QLabel *label : panel.findChildren<QLabel *>()) {
            if (label->text() == text && label->isVisibleTo(&panel)) {
                return true;
            }
        }
        return false;
    };
    struct Case
    {
        QString text;
        MessageScope scope;
        bool here;
    };
    // MessageScope::panel does not mean this panel: such texts must stay out of it, as must those
    // scoped as finishing. The scopes everywhere and connection do appear here.
    const Case cases[] = {
        {QStringLiteral("Focus an editable field first, or choose Copy last."), MessageScope::panel, false},
        {QStringLiteral("Last dictation inserted"), MessageScope::panel, false},
        {QStringLiteral("Stopped · Finishing your transcript"), MessageScope::finishing, false},
        {QStringLiteral("Check permissions."), MessageScope::everywhere, true},
        {QStringLiteral("~/.local/bin/tovask: No such file or directory"), MessageScope::connection, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        voice->setMessage(c.text, c.scope);
        EXPECT_EQ(shown(c.text), c.here);
    }
}

TEST_F(AccessPanelTest, WidthStaysFixedAndRendersAtTwiceTheScale)
{
    permissions.grantAll();
    voice->updateHotkey(listeningStatus(true));
    AccessPanel &panel = open();
    // Taken before the long texts are set, as the base for the comparison below.
    const int shortHeight = panel.sizeHint().height();
    voice->setStatus(QStringLiteral("A very long status line ").repeated(20));
    voice->setMessage(QStringLiteral("An equally long message ").repeated(20));
    panel.adjustSize();
    EXPECT_EQ(panel.width(), 455);
    EXPECT_EQ(panel.sizeHint().width(), 455);
    EXPECT_GT(panel.sizeHint().height(), shortHeight) << "long texts wrap instead of widening the panel";
    // The window takes its new size only as events are handled, so they are processed while
    // waiting.
    ASSERT_TRUE(waitUntil([this] {
        QApplication::processEvents();
        return setup->window()->width() == 455;
    }));

    // Off screen, the way the render mode draws it.
    AccessPanel detached(*voice, *setup);
    detached.adjustSize();
    // Twice the logical size in pixels: a width of 455 gives 910. With the device pixel ratio of 2
    // the panel still draws in its own coordinates and fills the image.
    QImage image(detached.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage has undefined pixels. Starting from transparent means the paper colour checked
    // below can come only from the panel.
    image.fill(Qt::transparent);
    detached.render(&image);
    EXPECT_EQ(image.width(), 910);
    EXPECT_GT(detached.height(), 600) << "the long status line makes this panel taller than the screen";
    EXPECT_EQ(detached.height(), detached.sizeHint().height()) << "sized to its content, never squeezed";
    // pixelColor() counts device pixels, so (4, 4) is the logical point (2, 2), near the panel's
    // corner.
    EXPECT_EQ(image.pixelColor(4, 4).rgb(), QColor::fromRgbF(1.0f, 0.982f, 0.952f).rgb()) << "paper background";
}

} // namespace
