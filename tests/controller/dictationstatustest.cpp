/*
 * Feeds hotkey status objects as JSON to Voice::updateHotkey and checks what Voice derives from
 * them: the status line, the access and custom flags, the microphone and the switches. No service
 * is scripted, since updateHotkey takes the status directly and the results can be read as soon as
 * it returns. The function own supplies a configuration that Voice accepts as its own, and the
 * cases change single keys of it to see which changes make it custom. The last test sends two
 * statuses in a row to separate what is kept from what is reset.
 */
#include "controller/voice.h"
#include "fakehome.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// The configuration this application writes itself.
json own(json changes = json::object())
{
    // Changing a value here affects the cases that expect custom to be false, because Voice
    // compares a configuration with its own expected values.
    json configuration = {{"shortcut", "right_alt"},   {"activation", "hold"},  {"bindings", json::array()},
                          {"model_id", "whisper.large-v3-turbo.q8_0"}, {"language", "auto"},
                          {"output", "insert"},         {"max_hold_seconds", 120}};
    for (const auto &[key, value] : changes.items()) {
        // A null in changes removes the key, so a case can test a missing setting; a setting that
        // is present with the value null can't be expressed this way.
        if (value.is_null()) {
            configuration.erase(key);
        } else {
            configuration[key] = value;
        }
    }
    return configuration;
}

// One row of the table: the status given and the values expected from it. The flags come last and
// default to false, so a row spells them out only up to the last one that is true.
struct Reading
{
    const char *name;
    json status;
    QString line;
    bool needsAccess = false;
    bool custom = false;
    bool eitherOption = false;
};

TEST(DictationStatusTest, DerivesTheStatusLine)
{
    // The extra pair of braces matters: it makes an array holding one object, where one pair fewer
    // would make an array of two string pairs.
    const json leftHold = json::array({{{"shortcut", "left_alt"}, {"activation", "hold"}}});
    const json leftToggle = json::array({{{"shortcut", "left_alt"}, {"activation", "toggle"}}});
    // Many rows hold competing fields to fix their precedence. A text insertion error beats the
    // failed state, and suspended beats both permission errors in the line while needsAccess stays
    // true. An empty session id still counts as a session. The left Option binding is accepted
    // only with the same activation as the main shortcut. The 120.0 row is there because the JSON
    // library treats 120 and 120.0 as equal, so the number's type must be checked as well as its
    // value.
    const std::vector<Reading> cases = {
        {"empty", json::object(), u"Dictation is off"_s},
        {"no target before failed",
         {{"effective_state", "failed"}, {"operation_error", {{"code", "TEXT_INSERTION_NO_TARGET"}}}},
         u"Click an editable field and try again"_s},
        {"unsupported", {{"operation_error", {{"code", "TEXT_INSERTION_UNSUPPORTED"}}}},
         u"Click an editable field and try again"_s},
        {"insertion denied before access",
         {{"effective_state", "permission_needed"}, {"operation_error", {{"code", "TEXT_INSERTION_PERMISSION_DENIED"}}}},
         u"Check Accessibility access"_s, true},
        {"hotkey denied", {{"effective_state", "disabled"}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}},
         u"Allow access in Settings"_s, true},
        {"suspended wins",
         {{"effective_state", "suspended"}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}},
          {"operation_error", {{"code", "TEXT_INSERTION_PERMISSION_DENIED"}}}},
         u"Secure input · paused"_s, true},
        {"delivery uncertain", {{"effective_state", "delivery_uncertain"}}, u"Check your last dictation"_s},
        {"other error", {{"listening", true}, {"error", {{"code", "SOMETHING"}}}}, u"Shortcut needs attention"_s},
        {"error without code", {{"error", json::object()}}, u"Shortcut needs attention"_s},
        {"failed", {{"effective_state", "failed"}}, u"Shortcut needs attention"_s},
        {"capturing", {{"recording_requested", true}, {"capture", {{"connected", true}}}}, u"Dictating…"_s},
        {"preparing", {{"recording_requested", true}}, u"Preparing…"_s},
        {"empty session id", {{"active_session_id", ""}}, u"Preparing…"_s},
        {"processing", {{"effective_state", "processing"}, {"listening", true}}, u"Transcribing…"_s},
        {"inserting", {{"effective_state", "inserting"}}, u"Transcribing…"_s},
        {"own configuration", {{"listening", true}, {"configuration", own()}}, u"Hold Right Option to dictate"_s},
        {"either option", {{"listening", true}, {"configuration", own({{"bindings", leftHold}})}},
         u"Hold Option to dictate"_s, false, false, true},
        {"binding with other activation", {{"listening", true}, {"configuration", own({{"bindings", leftToggle}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"no max hold", {{"listening", true}, {"configuration", own({{"max_hold_seconds", nullptr}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"other max hold", {{"listening", true}, {"configuration", own({{"max_hold_seconds", 60}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"max hold as float", {{"listening", true}, {"configuration", own({{"max_hold_seconds", 120.0}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"kept audio", {{"listening", true}, {"configuration", own({{"retain_audio", true}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"other model", {{"listening", true}, {"configuration", own({{"model_id", "tiny"}})}},
         u"Hold your shortcut to dictate"_s, false, true},
        {"toggle", {{"listening", true}, {"configuration", own({{"activation", "toggle"}})}},
         u"Tap Right Option to dictate"_s},
        {"enabled but not listening", {{"listening", false}, {"enabled", true}}, u"Shortcut needs attention"_s},
        {"listening as text", {{"listening", "true"}}, u"Dictation is off"_s},
    };
    for (const Reading &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before voice so that it is destroyed after it. A new pair for each row keeps
        // one status from influencing the next.
        FakeHome home;
        Voice voice;
        voice.updateHotkey(c.status);
        EXPECT_EQ(voice.status(), c.line);
        EXPECT_EQ(voice.needsAccess(), c.needsAccess);
        EXPECT_EQ(voice.custom(), c.custom);
        EXPECT_EQ(voice.eitherOption(), c.eitherOption);
    }
}

TEST(DictationStatusTest, ReadsTheMicrophone)
{
    // The changes are applied to the application's own configuration, so custom can become true
    // only through the input device keys.
    struct Case
    {
        const char *name;
        json changes;
        Input mic;
        bool custom;
    };
    // A device is taken over only when number and name are both there. A number without a name, or
    // -1 even with a name, falls back to the system input and marks the configuration as custom,
    // while a name alone is simply disregarded.
    const std::vector<Case> cases = {
        {"number without name", {{"input_device", 3}}, Input::system, true},
        {"named device", {{"input_device", 3}, {"input_device_name", "Built-in"}}, Input{3, u"Built-in"_s}, false},
        {"system default by number", {{"input_device", -1}, {"input_device_name", "System default"}}, Input::system,
         true},
        {"name without number", {{"input_device_name", "Built-in"}}, Input::system, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHome home;
        Voice voice;
        voice.updateHotkey({{"listening", true}, {"configuration", own(c.changes)}});
        EXPECT_EQ(voice.mic(), c.mic);
        EXPECT_EQ(voice.custom(), c.custom);
    }
}

TEST(DictationStatusTest, KeepsTheSwitchesWhenTheStatusHasNoConfiguration)
{
    FakeHome home;
    Voice voice;
    // Sets the switches to values other than those of own(), so that a reset to defaults would
    // show below. The binding toggles like the main shortcut does, which makes it count as either
    // Option key instead of as custom.
    voice.updateHotkey({{"listening", true}, {"last_session_id", "d1"},
                        {"configuration", own({{"activation", "toggle"}, {"delivery_timing", "live"},
                                               {"bindings", json::array({{{"shortcut", "left_alt"},
                                                                          {"activation", "toggle"}}})},
                                               {"input_device", 2}, {"input_device_name", "USB"}})}});
    EXPECT_EQ(voice.last(), u"d1"_s);
    // Connected after the first update, so that only the second one is counted. The signal is
    // delivered directly within the same thread, which makes the count final when updateHotkey
    // returns.
    int notifications = 0;
    QObject::connect(&voice, &Voice::changed, &voice, [&notifications] { ++notifications; });
    // Without a configuration key, the values read from the configuration must stay as the first
    // status left them.
    voice.updateHotkey({{"listening", true}, {"error", {{"code", "X"}}}});
    EXPECT_TRUE(voice.toggle());
    EXPECT_TRUE(voice.liveTyping());
    EXPECT_TRUE(voice.eitherOption());
    EXPECT_EQ(voice.mic(), (Input{2, u"USB"_s}));
    EXPECT_FALSE(voice.custom());
    // The last session id is part of the status itself and not of the configuration, so leaving it
    // out clears it.
    EXPECT_FALSE(voice.last());
    EXPECT_EQ(voice.status(), u"Shortcut needs attention"_s);
    // listening, enabled, dictating, last, custom, needsAccess, status: each notifies.
    EXPECT_EQ(notifications, 7);
}

} // namespace
