#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Every command the application sends to the service, in one place: the arguments
// after the leading "--json". The members each reply is relied on for are noted.
namespace Command {

// Dictation status: "listening", "enabled", "active_session_id", "recording_requested",
// "last_session_id", "configuration", "effective_state", "operation_error", "error", "capture".
std::vector<std::string> hotkeyStatus();

struct Microphone
{
    std::int64_t number;
    std::string name;
};
// The application's own dictation configuration; replies with a dictation status.
std::vector<std::string> hotkeySet(bool toggle, bool live, bool eitherOption,
                                   const std::optional<Microphone> &microphone);
std::vector<std::string> hotkeyDisable();

// "devices": objects with "kind", "available", "id", "name".
std::vector<std::string> liveSources();
// "session_id".
std::vector<std::string> liveStart(const std::string &source, const std::string &title, bool retainAudio);
// action: "pause", "resume" or "stop"; nothing is read from the reply.
std::vector<std::string> liveControl(const std::string &action, const std::string &id);

// "session"."state".
std::vector<std::string> sessionState(const std::string &id);
// "session" and "segments" of a finished dictation.
std::vector<std::string> sessionTranscript(const std::string &id);

// "session_id".
std::vector<std::string> transcribe(const std::string &path);
std::vector<std::string> uiOpen(const std::optional<std::string> &id);

} // namespace Command
