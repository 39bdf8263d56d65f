/*
 * Checks the argument lists that the Command functions build for the service. The test pairs each
 * call with the full list expected from it and compares them whole, so a changed order, a missing
 * flag or an extra one fails. Shared pieces are joined with a local operator+ to keep the table
 * short.
 */
#include "bridge/command.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// Expected at the end of the live start and transcribe commands; in hotkey set, the binding and
// input device options come after it.
const Arguments recognition = {"--model", "whisper.large-v3-turbo.q8_0", "--language", "auto",
                               "--native-backend", "metal"};

// The left list is taken by value and extended, so the shared constants stay unchanged.
Arguments operator+(Arguments a, const Arguments &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CommandTest, BuildsTheServiceCommandLines)
{
    // Ends with a flag still waiting for its value: each use adds "hold" or "toggle" first.
    const Arguments hotkey = {"hotkey", "set", "right_alt", "--activation"};
    const std::vector<std::pair<Arguments, Arguments>> cases = {
        {Command::hotkeyStatus(), {"hotkey", "status"}},
        {Command::hotkeySet(false, false, false, std::nullopt),
         hotkey + Arguments{"hold", "--feedback", "--delivery", "insert", "--delivery-timing", "final"} + recognition},
        {Command::hotkeySet(true, true, true, Command::Microphone{3, "Built-in"}),
         hotkey + Arguments{"toggle", "--feedback", "--delivery", "insert", "--delivery-timing", "live"} +
             recognition + Arguments{"--binding", "toggle:left_alt", "--input-device", "3",
                                     "--input-device-name=Built-in"}},
        {Command::hotkeyDisable(), {"hotkey", "disable"}},
        {Command::liveSources(), {"live", "sources"}},
        {Command::liveStart("both", "Standup · 9", false),
         Arguments{"live", "start", "--source", "both", "--title=Standup · 9", "--no-retain-audio"} + recognition},
        {Command::liveStart("system", "", true),
         Arguments{"live", "start", "--source", "system", "--title=", "--retain-audio"} + recognition},
        {Command::liveControl("pause", "s1"), {"live", "pause", "s1"}},
        {Command::sessionState("s1"), {"sessions", "window", "s1", "--query", R"({"limit":1})"}},
        {Command::sessionTranscript("s1"),
         {"sessions", "window", "s1", "--query", R"({"limit":500,"committed_only":true})"}},
        {Command::transcribe("/tmp/a b.m4a"),
         Arguments{"transcribe", "/tmp/a b.m4a", "--no-wait", "--no-retain-audio", "--open"} + recognition},
        {Command::uiOpen(std::nullopt), {"ui", "open"}},
        {Command::uiOpen("s9"), {"ui", "open", "s9"}},
    };
    for (const auto &[built, expected] : cases) {
        EXPECT_EQ(built, expected);
    }
}

} // namespace
