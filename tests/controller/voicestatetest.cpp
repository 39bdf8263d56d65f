/*
 * Checks what a Voice reads from the stored preferences when it is built, what it falls back to
 * when they are absent or unusable, and what it writes back. Tests create a FakeHome before
 * touching preferences or a controller, and store values before building the Voice that should see
 * them. The last test covers the busy state, which comes from the hotkey status or the working
 * flag.
 */
#include "controller/voice.h"
#include "fakehome.h"

#include <QSettings>

#include <gtest/gtest.h>

using nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// QSettings can be neither copied nor moved, so this relies on returning the temporary directly; a
// named local would not compile.
QSettings preferences()
{
    return QSettings(QStringLiteral("Tovask"), QStringLiteral("Tovask"));
}

TEST(VoiceStateTest, StartsFromDefaultsWithoutPreferences)
{
    FakeHome home;
    // The default start is the moment of construction, so it is bracketed by a time taken before
    // and one taken after.
    const QDateTime before = QDateTime::currentDateTime();
    Voice voice;
    EXPECT_EQ(voice.source(), Source::microphone);
    EXPECT_FALSE(voice.active());
    EXPECT_GE(voice.started(), before);
    EXPECT_LE(voice.started(), QDateTime::currentDateTime());
    EXPECT_FALSE(voice.recent());
    EXPECT_FALSE(voice.retainAudio());
    EXPECT_FALSE(voice.restoringOption());
    EXPECT_EQ(voice.status(), QStringLiteral("Connecting…"));
    EXPECT_TRUE(voice.message().isEmpty());
    EXPECT_EQ(voice.inputs(), QList<Input>{Input::system});
    EXPECT_EQ(voice.mic(), Input::system);
    EXPECT_FALSE(voice.login());
}

TEST(VoiceStateTest, RestoresStoredPreferences)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, QVariant>> stored;
        Source source;
        std::optional<QString> active;
        // False means the start falls back to the time of construction, even if a session was
        // restored.
        bool startedRestored;
        std::optional<QString> recent;
        bool keepAudio;
        bool restoring;
    };
    const QDateTime then = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    // Source names are matched exactly: System with a capital falls back to the microphone, as
    // does the unknown speaker. A session survives a missing or unreadable start: s3 with
    // yesterday stays active and just gets a new start.
    const std::vector<Case> cases = {
        {"all", {{u"source"_s, u"both"_s}, {u"liveSession"_s, u"s1"_s}, {u"started"_s, then},
                 {u"recent"_s, u"r1"_s}, {u"keepAudio"_s, true}, {u"finishOptionSetup"_s, true}},
         Source::both, u"s1"_s, true, u"r1"_s, true, true},
        {"capitalised source", {{u"source"_s, u"System"_s}}, Source::microphone, std::nullopt, false, std::nullopt,
         false, false},
        {"unknown source", {{u"source"_s, u"speaker"_s}}, Source::microphone, std::nullopt, false, std::nullopt,
         false, false},
        {"session without start", {{u"source"_s, u"system"_s}, {u"liveSession"_s, u"s2"_s}}, Source::system,
         u"s2"_s, false, std::nullopt, false, false},
        {"start that is not a date", {{u"liveSession"_s, u"s3"_s}, {u"started"_s, u"yesterday"_s}},
         Source::microphone, u"s3"_s, false, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHome home;
        {
            // The inner block destroys this object, which writes out pending changes, before the
            // controller is built.
            QSettings stored = preferences();
            for (const auto &[key, value] : c.stored) {
                stored.setValue(key, value);
            }
        }
        // Taken after storing and before construction, so a start that was not restored cannot be
        // earlier.
        const QDateTime before = QDateTime::currentDateTime();
        Voice voice;
        EXPECT_EQ(voice.source(), c.source);
        EXPECT_EQ(voice.active(), c.active);
        if (c.startedRestored) {
            EXPECT_EQ(voice.started(), then);
        } else {
            EXPECT_GE(voice.started(), before);
        }
        EXPECT_EQ(voice.recent(), c.recent);
        EXPECT_EQ(voice.retainAudio(), c.keepAudio);
        EXPECT_EQ(voice.restoringOption(), c.restoring);
        EXPECT_FALSE(voice.paused());
    }
}

TEST(VoiceStateTest, KeepsTheOptionSetupRequestAcrossRestarts)
{
    FakeHome home;
    {
        Voice voice;
        voice.setRestoringOption(true);
        // Read while the first controller is still alive, which shows that the setter stores the
        // request and not the destructor.
        EXPECT_EQ(preferences().value(u"finishOptionSetup"_s).toBool(), true);
    }
    Voice again;
    EXPECT_TRUE(again.restoringOption());
}

TEST(VoiceStateTest, IsBusyWhileDictatingOrWorking)
{
    FakeHome home;
    Voice voice;
    EXPECT_FALSE(voice.busy());
    voice.updateHotkey({{"recording_requested", true}});
    EXPECT_TRUE(voice.busy());
    // Ends the dictation request, so that the next check rests on the working flag alone.
    voice.updateHotkey(json::object());
    voice.setWorking(true);
    EXPECT_TRUE(voice.busy());
}

} // namespace
