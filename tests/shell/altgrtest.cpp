// The keyboard layout as XKB reports it, against a private X display (run by
// tests/e2e/session.sh --display) whose layout the tests change with setxkbmap, and the
// line the settings view and the setup window show while Right Alt is AltGr.
#include "fakepermissions.h"
#include "shellfixture.h"
#include "platform/keyboardlayout.h"
#include "setup/accesspanel.h"
#include "setup/voicesetup.h"
#include "shell/menu.h"
#include "shell/settingsview.h"

#include <QLabel>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A dictation configuration with Right Alt as the key.
const nlohmann::json standard = {{"shortcut", "right_alt"}, {"model_id", "whisper.large-v3-turbo.q8_0"},
                                 {"language", "auto"},       {"output", "insert"},
                                 {"max_hold_seconds", 120}};

// Sets the display's keymap; every call starts from no options.
void layout(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, QStringList{u"-option"_s, QString()} + arguments), 0)
        << arguments.join(u' ').toStdString();
}

bool noteShown(const QWidget &view)
{
    const auto *note = view.findChild<QLabel *>(u"altGrNote"_s);
    EXPECT_NE(note, nullptr);
    return note != nullptr && note->isVisibleTo(&view);
}

class AltGrTest : public ShellTest
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
        layout({u"us"_s});
    }
};

} // namespace

TEST_F(AltGrTest, FollowsTheLayoutAndItsOptions)
{
    KeyboardLayout keyboard;
    int changes = 0;
    QObject::connect(&keyboard, &KeyboardLayout::changed, &keyboard, [&changes] { ++changes; });
    EXPECT_FALSE(keyboard.rightAltIsAltGr());

    struct Case
    {
        QStringList arguments;
        bool altGr;
    };
    const std::vector<Case> cases = {
        {{u"de"_s}, true},
        {{u"us"_s}, false},
        {{u"fr"_s}, true},
        {{u"us"_s, u"-option"_s, u"lv3:ralt_switch"_s}, true},
        // The layout option that gives Right Alt back to Alt.
        {{u"de"_s, u"-option"_s, u"lv3:ralt_alt"_s}, false},
        {{u"de"_s}, true},
        {{u"us"_s}, false},
    };
    bool expected = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const int before = changes;
        layout(c.arguments);
        EXPECT_TRUE(waitUntil([&] { return keyboard.rightAltIsAltGr() == c.altGr; }, std::chrono::seconds(5)));
        // Only a change of the answer is signalled, once.
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(changes - before, c.altGr != expected ? 1 : 0);
        expected = c.altGr;
    }
}

TEST(KeyboardLayoutTest, WithoutADisplayRightAltIsPlainAlt)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        KeyboardLayout keyboard;
        EXPECT_FALSE(keyboard.rightAltIsAltGr());
    }
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
    }
}

TEST_F(AltGrTest, TheSettingsViewAndTheSetupWindowSayItWhileItHolds)
{
    Menu menu(true);
    menu.launch({u"Tovask"_s});
    Voice &voice = menu.voice();
    ASSERT_TRUE(waitUntil([&voice] { return !voice.polling(); }));
    voice.updateHotkey({{"enabled", true}, {"configuration", standard}});
    FakePermissions permissions;
    SettingsView settings(voice, permissions);
    AccessPanel setup(voice, voice.setup());
    EXPECT_FALSE(noteShown(settings));
    EXPECT_FALSE(noteShown(setup));

    layout({u"de"_s});
    ASSERT_TRUE(waitUntil([&voice] { return voice.altGr(); }, std::chrono::seconds(5)));
    const auto *note = settings.findChild<QLabel *>(u"altGrNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              u"Right Alt is AltGr in this keyboard layout. Turn on Use either Alt key, or free it with a layout option."_s);

    // Only where Right Alt is the dictation key; the settings view only while it shows the
    // Alt key's own switches.
    struct Case
    {
        const char *name;
        nlohmann::json configuration;
        bool enabled;
        bool inSettings;
        bool inSetup;
    };
    const Case cases[] = {
        {"dictation on", standard, true, true, true},
        {"dictation off", standard, false, false, true},
        {"custom shortcut", {{"shortcut", "f5"}}, true, false, false},
        {"on again", standard, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        voice.updateHotkey({{"enabled", c.enabled}, {"configuration", c.configuration}});
        EXPECT_EQ(noteShown(settings), c.inSettings);
        EXPECT_EQ(noteShown(setup), c.inSetup);
    }

    layout({u"us"_s});
    ASSERT_TRUE(waitUntil([&voice] { return !voice.altGr(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(noteShown(settings));
    EXPECT_FALSE(noteShown(setup));
}
