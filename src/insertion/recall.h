#pragma once

#include "bridge/json.h"
#include "recipient.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bringing back the last finished dictation: its text from the saved session, once more
// through the user's vocabulary, and optionally typed into the field the user was in.
namespace Recall {

// The joined text of a dictation's session reply, accepted only when the session is
// ready, matches `id`, lost nothing and every segment is final, unedited and at its
// first revision. Throws VoiceError.
std::string transcript(const Json::Value &reply, const std::string &id);

// The final text of dictation `id`, after the vocabulary pass; with a recipient it is
// also inserted there. Blocks: runs on a background thread, never on the main thread.
std::string apply(const std::string &id, const std::optional<Recipient> &recipient);

// Runs transcript() on built-in samples; throws VoiceError "Dictation checks failed."
// when one gives the wrong answer.
void selfCheck();

namespace internal {

struct Limits
{
    std::chrono::milliseconds deadline{12'000};
};

// Runs the service's worker module "tovask.<module>" with the service's own interpreter,
// writes `input` to it and returns what it printed. With `ready`, the worker must first
// announce itself with one {"event": "ready"} line, and `ready`, run on this thread, must
// agree before the input is written; the line is not part
// of the result. Throws VoiceError, or the platform's error for a failed launch, read or
// write. Called from a background thread only.
std::string invoke(const std::string &module, const std::vector<std::string> &parameters, std::string_view input,
                   const std::function<bool()> &ready, const Limits &limits = {});

// Whether the worker's first line, line feed included, is its {"event": "ready"}.
bool announcedReady(const std::string &line);
// Whether the insertion worker's reply confirms that exactly `text` was inserted.
bool confirmed(const std::string &reply, const std::string &text);
// The one line the insertion worker reads: {"text":…} and a line feed.
std::string payload(const std::string &text);

// Types `text` into the recipient through the insertion worker and returns it once the
// worker confirmed exactly that text. Throws one VoiceError for every failure.
std::string insert(const std::string &text, const Recipient &recipient);

} // namespace internal

} // namespace Recall
