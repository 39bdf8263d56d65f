/*
 * Drives Voice, Input and LoginItem against a FakeHome, which answers the controller's commands
 * from a scripted scenario and records them. A test typically feeds the controller a status or a
 * reply, calls a method, waits until working() turns false or a result appears, and then compares
 * the recorded arguments or the controller's getters with expected values. The waits matter
 * because replies are handled through the event loop, not within the call. The login tests work on
 * a real desktop file below the fake home.
 */
#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"
#include "platform/loginitem.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using nlohmann::json;
using namespace Qt::StringLiterals;
using Arguments = std::vector<std::string>;

namespace {

// Ends on an option name because hotkeySet appends the activation as its value. The shortcut stays
// right_alt even where the status reports left_ctrl.
const Arguments base = {"hotkey", "set", "right_alt", "--activation"};
const Arguments recognition = {"--model", "whisper.large-v3-turbo.q8_0", "--language", "auto",
                               "--native-backend", "metal"};

// Builds the command in its exact order, since the vectors are compared element by element. For
// toggle and live it yields right_alt --activation toggle --feedback --delivery insert
// --delivery-timing live, then the recognition options, then extra. Binding and input options go
// into extra, binding first.
Arguments hotkeySet(const std::string &activation, const std::string &timing, const Arguments &extra = {})
{
    Arguments args = base;
    args.insert(args.end(), {activation, "--feedback", "--delivery", "insert", "--delivery-timing", timing});
    args.insert(args.end(), recognition.begin(), recognition.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A status whose configuration gives the controller the switches of one case.
json statusWith(bool eitherOption, bool custom, std::optional<Input> mic)
{
    // left_ctrl is what makes the controller report a custom shortcut, which the test asserts
    // before it configures anything.
    json configuration = {{"shortcut", custom ? "left_ctrl" : "right_alt"}, {"activation", "hold"},
                          {"model_id", "whisper.large-v3-turbo.q8_0"},    {"language", "auto"},
                          {"output", "insert"},                            {"max_hold_seconds", 120}};
    configuration["bindings"] = eitherOption ? json::array({{{"shortcut", "left_alt"}, {"activation", "hold"}}})
                                             : json::array();
    // Without a microphone both keys are absent rather than null.
    if (mic) {
        configuration["input_device"] = mic->number;
        configuration["input_device_name"] = mic->name.toStdString();
    }
    return {{"listening", true}, {"configuration", configuration}};
}

class VoiceSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.installService();
        // One reply serves both hotkey set and hotkey disable, as the entry matches on the leading
        // argument.
        home.scenario(json::array({{{"args", {"hotkey"}}, {"prefix", true},
                                    {"stdout", R"({"ok":true,"data":{"listening":true}})"}}}));
    }
    // Drops the leading recorded argument so that the rest lines up with lists beginning with
    // hotkey. Needs at least one recorded call, because back() on an empty list is undefined.
    Arguments lastSent() const
    {
        auto args = home.calls().back()["args"].get<Arguments>();
        args.erase(args.begin());
        return args;
    }

    FakeHome home;
};

TEST_F(VoiceSettingsTest, SendsTheWholeConfiguration)
{
    // eitherOption, custom and mic shape the status; the fields from enabled to input are handed
    // to configure in that order. In either, nullopt keeps the binding of the status, while true
    // or false overrides it.
    struct Case
    {
        const char *name;
        bool eitherOption, custom;
        std::optional<Input> mic;
        bool enabled, toggle, live;
        std::optional<bool> either;
        std::optional<Input> input;
        Arguments expected;
    };
    const Input builtIn{3, u"Built-in"_s};
    // The binding takes the activation being set: toggle gives toggle:left_alt, hold gives
    // hold:left_alt. A microphone from the status is repeated in the command, but not when the
    // shortcut is custom. An input numbered -1 and named Default is still sent with both options,
    // so the number alone does not suppress them. When disabling, the other settings leave no
    // trace in the command.
    const std::vector<Case> cases = {
        {"plain", false, false, std::nullopt, true, false, false, std::nullopt, std::nullopt,
         hotkeySet("hold", "final")},
        {"either and toggle", false, false, std::nullopt, true, true, false, true, std::nullopt,
         hotkeySet("toggle", "final", {"--binding", "toggle:left_alt"})},
        {"either kept from the status", true, false, std::nullopt, true, false, true, std::nullopt, std::nullopt,
         hotkeySet("hold", "live", {"--binding", "hold:left_alt"})},
        {"either switched off", true, false, std::nullopt, true, false, false, false, std::nullopt,
         hotkeySet("hold", "final")},
        {"chosen input after binding", false, false, std::nullopt, true, false, false, true, builtIn,
         hotkeySet("hold", "final",
                   {"--binding", "hold:left_alt", "--input-device", "3", "--input-device-name=Built-in"})},
        {"mic kept from the status", false, false, builtIn, true, false, false, std::nullopt, std::nullopt,
         hotkeySet("hold", "final", {"--input-device", "3", "--input-device-name=Built-in"})},
        {"custom falls back to the default mic", false, true, builtIn, true, false, false, std::nullopt,
         std::nullopt, hotkeySet("hold", "final")},
        {"default number with another name", false, false, std::nullopt, true, false, false, std::nullopt,
         Input{-1, u"Default"_s}, hotkeySet("hold", "final", {"--input-device", "-1", "--input-device-name=Default"})},
        {"disabled", true, false, builtIn, false, true, true, true, builtIn, {"hotkey", "disable"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller per case keeps out the binding and microphone of the previous status.
        // The home is shared, so its calls pile up and lastSent takes the newest.
        Voice voice;
        // Must precede configure, which takes an unspecified binding or microphone from this
        // status.
        voice.updateHotkey(statusWith(c.eitherOption, c.custom, c.mic));
        ASSERT_EQ(voice.custom(), c.custom);
        voice.configure(c.enabled, c.toggle, c.live, c.either, c.input);
        ASSERT_TRUE(waitUntil([&] { return !voice.working(); }));
        EXPECT_EQ(lastSent(), c.expected);
    }
}

// Tries the two reasons for being busy separately, then repeats the same call once neither holds.
TEST_F(VoiceSettingsTest, ClearsTheOptionSetupRequestUnlessBusy)
{
    Voice voice;
    voice.setRestoringOption(true);
    voice.updateHotkey({{"recording_requested", true}});
    voice.configure(true, false, false, std::nullopt, std::nullopt);
    EXPECT_TRUE(voice.restoringOption());
    // Ends the recording request, so that the second refusal comes from setWorking alone.
    voice.updateHotkey(json::object());
    voice.setWorking(true);
    voice.configure(true, false, false, std::nullopt, std::nullopt);
    EXPECT_TRUE(voice.restoringOption());
    // A refused configure leaves the request alone and also runs no command.
    EXPECT_TRUE(home.calls().empty());

    voice.setWorking(false);
    voice.configure(true, false, false, std::nullopt, std::nullopt);
    // Checked before the wait: the call itself clears the request, without waiting for the reply.
    EXPECT_FALSE(voice.restoringOption());
    ASSERT_TRUE(waitUntil([&] { return !voice.working(); }));
    EXPECT_FALSE(Voice().restoringOption()) << "the cleared request is stored";
}

TEST_F(VoiceSettingsTest, AppliesTheReplyAndShowsItsError)
{
    struct Case
    {
        const char *name;
        // Becomes the data part of the reply, so an error here arrives inside a reply that is
        // otherwise ok.
        json data;
        QString message;
    };
    // The permission code is turned into the controller's own text, the code X shows the message
    // from the reply, and a reply without an error leaves the message empty.
    const std::vector<Case> cases = {
        {"permission", {{"listening", false}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}},
         u"Check permissions."_s},
        {"message", {{"error", {{"code", "X"}, {"message", "Shortcut taken"}}}}, u"Shortcut taken"_s},
        {"fine", {{"listening", true}}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home.scenario(json::array({{{"stdout", json{{"ok", true}, {"data", c.data}}.dump()}}}));
        Voice voice;
        voice.configure(true, false, false, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !voice.working(); }));
        EXPECT_EQ(voice.message(), c.message);
        // contains has to come first: the case is const, and nlohmann's operator[] on a const
        // object requires the key to exist.
        EXPECT_EQ(voice.needsAccess(), c.data.contains("error") && c.data["error"]["code"] == "HOTKEY_PERMISSION_DENIED");
    }
}

TEST(InputTest, OffersAvailableMicrophones)
{
    // Starts from a microphone that is accepted and overwrites the given keys, so a case states
    // just what differs.
    const auto device = [](const json &changes) {
        json entry = {{"kind", "microphone"}, {"id", "device:3"}, {"name", "Built-in"}, {"available", true}};
        // device({}) passes a null json, not an empty object, and update would throw on it.
        if (changes.is_object()) {
            entry.update(changes);
        }
        return entry;
    };
    struct Case
    {
        const char *name;
        json data;
        QList<Input> expected;
    };
    const Input builtIn{3, u"Built-in"_s};
    // The system entry comes first whatever the data holds. A stray 3 in the list discards the
    // valid device beside it too. Availability has to be a boolean, and the id has to be device:
    // with a non-negative number: device:0 passes, device:3a and device:-2 do not. Repeated
    // devices are kept.
    const std::vector<Case> cases = {
        {"one", {{"devices", {device({})}}}, {Input::system, builtIn}},
        {"no devices", json::object(), {Input::system}},
        {"devices not a list of objects", {{"devices", {device({}), 3}}}, {Input::system}},
        {"unavailable", {{"devices", {device({{"available", false}})}}}, {Input::system}},
        {"availability as text", {{"devices", {device({{"available", "true"}})}}}, {Input::system}},
        {"speaker", {{"devices", {device({{"kind", "speaker"}})}}}, {Input::system}},
        {"bare prefix", {{"devices", {device({{"id", "device:"}})}}}, {Input::system}},
        {"negative", {{"devices", {device({{"id", "device:-2"}})}}}, {Input::system}},
        {"not a number", {{"devices", {device({{"id", "device:3a"}})}}}, {Input::system}},
        {"other prefix", {{"devices", {device({{"id", "mic:3"}})}}}, {Input::system}},
        {"empty name", {{"devices", {device({{"name", ""}})}}}, {Input::system}},
        {"zero and duplicates kept",
         {{"devices", {device({{"id", "device:0"}, {"name", "USB"}}), device({}), device({})}}},
         {Input::system, Input{0, u"USB"_s}, builtIn, builtIn}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Input::choices(c.data), c.expected);
    }
}

TEST_F(VoiceSettingsTest, LoadsInputsAndKeepsThemOnFailure)
{
    // uses limits the first reply to one call, so the second loadInputs gets the failing entry
    // with exit code 1 and no output.
    home.scenario(json::array({{{"args", {"live", "sources"}}, {"uses", 1},
                                {"stdout", R"({"ok":true,"data":{"devices":[{"kind":"microphone","id":"device:1",)"
                                           R"("name":"Desk","available":true}]}})"}},
                               {{"args", {"live", "sources"}}, {"stdout", ""}, {"exit", 1}}}));
    Voice voice;
    voice.loadInputs();
    const QList<Input> loaded{Input::system, Input{1, u"Desk"_s}};
    ASSERT_TRUE(waitUntil([&] { return voice.inputs() == loaded; }));
    voice.loadInputs();
    // The expected list is already in place, so waiting for it would prove nothing; the second
    // recorded call shows that the failing command was started.
    ASSERT_TRUE(waitUntil([&] { return home.calls().size() == 2; }));
    // Gives the controller a chance to handle the failure before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(voice.inputs(), loaded);
    EXPECT_TRUE(voice.message().isEmpty());
}

TEST_F(VoiceSettingsTest, OpensAtLoginThroughTheAutostartEntry)
{
    Voice voice;
    EXPECT_FALSE(voice.login());
    voice.setLogin(true);
    EXPECT_TRUE(voice.login());
    const QString entry = LoginItem::entryPath();
    EXPECT_EQ(entry, QString::fromStdString((home.path() / ".config/autostart/app.tovask.Tovask.desktop").string()));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The newlines on both sides pin the whole line: the bare executable path without arguments or
    // quotes.
    EXPECT_TRUE(text.contains(u"\nExec="_s + QCoreApplication::applicationFilePath() + u'\n')) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nX-GNOME-Autostart-enabled=true\n"_s));
    // The validator is optional; where it is not installed, just the syntax check is skipped.
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {entry});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
    EXPECT_TRUE(Voice().login()) << "a new controller reads the entry";

    voice.setLogin(false);
    EXPECT_FALSE(voice.login());
    EXPECT_FALSE(QFile::exists(entry));
    voice.setLogin(false);
    EXPECT_TRUE(voice.message().isEmpty()) << "removing a missing entry is fine";
}

TEST(LoginItemTest, ReadsWhetherTheEntryIsEnabled)
{
    struct Case
    {
        const char *name;
        const char *content;
        bool enabled;
    };
    // An entry counts as enabled unless Hidden=true or X-GNOME-Autostart-enabled=false stands in
    // its main group, even when Type and Exec are missing. In the last case Hidden=true belongs to
    // another group and has no effect.
    const std::vector<Case> cases = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=/x\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"not hidden", "[Desktop Entry]\nHidden=false\n", true},
        {"disabled", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"other group", "[Desktop Entry]\nExec=/x\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHome home;
        // QFile does not create missing folders, so this one has to exist before open.
        std::filesystem::create_directories(home.path() / ".config/autostart");
        QFile file(LoginItem::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Flushes the buffered text to the file, which LoginItem reads next.
        file.close();
        EXPECT_EQ(LoginItem::enabled(), c.enabled);
    }
}

TEST(LoginItemTest, ShowsTheSystemsErrorWhenTheEntryCannotBeWritten)
{
    FakeHome home;
    // A file where the autostart folder belongs: no entry can be written, superuser or not.
    QFile blocker(QString::fromStdString((home.path() / ".config/autostart").string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Voice voice;
    voice.setLogin(true);
    EXPECT_FALSE(voice.login());
    // The blocking file makes the attempt end in EEXIST. Taking the text from strerror lets the
    // check follow the platform's wording.
    EXPECT_EQ(voice.message(), QString::fromUtf8(std::strerror(EEXIST)));
}

} // namespace
