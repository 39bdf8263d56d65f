/*
 * Builds the argument lists for the service; nothing here runs them. Setting the hotkey, starting
 * a live session and transcribing go through withRecognition, which appends the shared
 * Engine::recognition arguments.
 */
#include "command.h"

#include "engine.h"

namespace Command {

namespace {

std::vector<std::string> withRecognition(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), Engine::recognition.begin(), Engine::recognition.end());
    return arguments;
}

} // namespace

std::vector<std::string> hotkeyStatus()
{
    return {"hotkey", "status"};
}

std::vector<std::string> hotkeySet(bool toggle, bool live, bool eitherOption,
                                   const std::optional<Microphone> &microphone)
{
    const std::string activation = toggle ? "toggle" : "hold";
    auto arguments = withRecognition({"hotkey", "set", "right_alt", "--activation", activation, "--feedback",
                                      "--delivery", "insert", "--delivery-timing", live ? "live" : "final"});
    if (eitherOption) {
        // The second key follows the same activation: with `toggle` set, the added pair is
        // "--binding", "toggle:left_alt".
        arguments.insert(arguments.end(), {"--binding", activation + ":left_alt"});
    }
    if (microphone) {
        // The name is joined to its option with "=", so one that starts with a dash still travels
        // in the same argument.
        arguments.insert(arguments.end(), {"--input-device", std::to_string(microphone->number),
                                           "--input-device-name=" + microphone->name});
    }
    return arguments;
}

std::vector<std::string> hotkeyDisable()
{
    return {"hotkey", "disable"};
}

std::vector<std::string> liveSources()
{
    return {"live", "sources"};
}

std::vector<std::string> liveStart(const std::string &source, const std::string &title, bool retainAudio)
{
    // The title is joined in the same way; an empty one still sends "--title=".
    return withRecognition({"live", "start", "--source", source, "--title=" + title,
                            retainAudio ? "--retain-audio" : "--no-retain-audio"});
}

std::vector<std::string> liveControl(const std::string &action, const std::string &id)
{
    // Neither value is checked here: ("stop", "s1") becomes live stop s1.
    return {"live", action, id};
}

std::vector<std::string> sessionState(const std::string &id)
{
    // Only the session's state is relied on, so the limit is 1, against 500 for the transcript.
    return {"sessions", "window", id, "--query", R"({"limit":1})"};
}

std::vector<std::string> sessionTranscript(const std::string &id)
{
    return {"sessions", "window", id, "--query", R"({"limit":500,"committed_only":true})"};
}

std::vector<std::string> transcribe(const std::string &path)
{
    return withRecognition({"transcribe", path, "--no-wait", "--no-retain-audio", "--open"});
}

std::vector<std::string> uiOpen(const std::optional<std::string> &id)
{
    std::vector<std::string> arguments{"ui", "open"};
    // Without an id the command ends at "open"; an empty string would still be passed as an
    // argument.
    if (id) {
        arguments.push_back(*id);
    }
    return arguments;
}

} // namespace Command
