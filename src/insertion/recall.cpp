/*
 * Recovers the text of a finished dictation and tests it at every hand-over. apply() fetches the
 * session reply, transcript() takes it whole or throws, a worker run turns the joined text into
 * the final one, and with a recipient insert() passes that to a second worker and waits for its
 * confirmation. No state is kept between calls, so each call starts from the saved session again.
 * selfCheck() exercises transcript() alone, without the service or a worker.
 */
#include "recall.h"

#include "bridge/command.h"
#include "bridge/engine.h"
#include "bridge/utf8.h"
#include "bridge/voiceerror.h"

#include <QString>

#include <cstdint>

namespace Recall {

namespace {

const char *const review = QT_TRANSLATE_NOOP("Messages", "Open the workspace to review this transcript.");
const char *const unavailable = QT_TRANSLATE_NOOP("Messages", "No short, complete dictation available.");
const char *const vocabulary = QT_TRANSLATE_NOOP("Messages", "Check Vocabulary.");
const char *const unconfirmed = QT_TRANSLATE_NOOP(
    "Messages", "Couldn’t confirm insertion. Check the field before retrying or use Copy last.");

// Counted in scalars, not bytes, so accented or Asian text gets the same allowance as ASCII;
// exactly 50,000 still passes.
constexpr std::size_t scalarLimit = 50'000;

// Unicode scalar values in text already known to be UTF-8: every byte that does not
// continue a sequence starts one.
std::size_t scalars(std::string_view text)
{
    std::size_t count = 0;
    for (const char byte : text) {
        // Continuation bytes look like 10xxxxxx. "é" is C3 A9: C3 masks to C0 and counts, A9 masks
        // to 80 and does not, giving 1.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool wellFormed(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        // These bounds apply to the second byte only; later bytes take the full 80 to BF. The lead
        // narrows them: E0 needs A0 or more (shortest form), ED at most 9F (no surrogates), F4 at
        // most 8F (U+10FFFF).
        std::uint32_t low = 0x80;
        std::uint32_t high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms of ASCII, so they fall through to the refusal,
        // as does a stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off at the end is refused here, before the loop below would read past the
        // view.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            const std::uint32_t from = k == 1 ? low : 0x80;
            const std::uint32_t to = k == 1 ? high : 0xBF;
            if (next < from || next > to) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string trimmed(const std::string &text)
{
    return Utf8::decode(text).trimmed().toStdString();
}

} // namespace

std::string transcript(const Json::Value &reply, const std::string &id)
{
    const Json::Value *listed = Json::objects(reply, "segments");
    // A null list counts as empty: it passes the count test only when segment_count is 0, and then
    // ends as unavailable because nothing was joined.
    const Json::Value segments = listed != nullptr ? *listed : Json::Value::array();
    const Json::Value *session = Json::object(reply, "session");
    // A field that is absent compares unequal, so it refuses the reply just as a wrong value does.
    // The count catches a reply that carries fewer segments than the session recorded.
    if (session == nullptr || Json::text(*session, "id") != id || Json::text(*session, "state") != "ready" ||
        Json::integer(*session, "segment_count") != static_cast<std::int64_t>(segments.size())) {
        throw VoiceError(review);
    }
    const Json::Value *metadata = Json::object(*session, "metadata");
    if (metadata == nullptr || Json::text(*metadata, "last_error")) {
        throw VoiceError(review);
    }
    // An absent figure passes; only one that is present and not zero refuses.
    if (const auto dropped = Json::number(*metadata, "dropped_capture_seconds"); dropped && *dropped != 0) {
        throw VoiceError(review);
    }
    std::string joined;
    for (const Json::Value &segment : segments) {
        const auto text = Json::text(segment, "text");
        // The optionals are compared with a value on purpose: a missing user_edited differs from
        // false and refuses, where a plain truth test would let it through.
        if (Json::boolean(segment, "is_final") != true || Json::boolean(segment, "user_edited") != false ||
            Json::integer(segment, "revision") != 1 || !text) {
            throw VoiceError(review);
        }
        const std::string part = trimmed(*text);
        // Blank segments add no separator: " hello ", " " and "world" give "hello world".
        if (!part.empty()) {
            joined += joined.empty() ? part : " " + part;
        }
    }
    if (joined.empty() || scalars(joined) > scalarLimit) {
        throw VoiceError(unavailable);
    }
    return joined;
}

std::string apply(const std::string &id, const std::optional<Recipient> &recipient)
{
    const Json::Value data = Engine::run(Command::sessionTranscript(id));
    const std::string text = transcript(data, id);
    // With no ready check the text is written at once, without waiting for an announcement.
    std::string final = internal::invoke("dictation_words", {}, text, nullptr);
    // The result is raw worker output, so it is checked before it reaches a caller or the
    // insertion worker's JSON line.
    if (final.empty() || !wellFormed(final)) {
        throw VoiceError(vocabulary);
    }
    if (recipient) {
        return internal::insert(final, *recipient);
    }
    return final;
}

void selfCheck()
{
    const Json::Value session = {{"id", "sample"}, {"state", "ready"}, {"segment_count", 1},
                                 {"metadata", Json::Value::object()}};
    const Json::Value segment = {{"text", " hello "}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    Json::Value edited = segment;
    edited["user_edited"] = true;

    const auto refused = [](const Json::Value &reply, const std::string &id) {
        try {
            transcript(reply, id);
        } catch (const VoiceError &) {
            return true;
        }
        return false;
    };
    const auto accepted = [](const Json::Value &reply, const std::string &id, const std::string &expected) {
        try {
            return transcript(reply, id) == expected;
        } catch (const VoiceError &) {
            return false;
        }
    };
    const Json::Value one = {{"session", session}, {"segments", Json::Value::array({segment})}};
    // The padded sample must come back trimmed. Each refusal changes one thing: the id asked for,
    // the edited flag, or the list, empty against a count of 1.
    if (!accepted(one, "sample", "hello") || !refused(one, "other") ||
        !refused({{"session", session}, {"segments", Json::Value::array({edited})}}, "sample") ||
        !refused({{"session", session}, {"segments", Json::Value::array()}}, "sample")) {
        throw VoiceError("Dictation checks failed.");
    }
}

namespace internal {

std::string payload(const std::string &text)
{
    // nlohmann's writer leaves '/' alone and escapes line breaks, so this is one line.
    return Json::Value{{"text", text}}.dump() + "\n";
}

bool confirmed(const std::string &reply, const std::string &text)
{
    const Json::Value message = Json::parse(reply);
    // The worker's count must be in scalars too: for "é" it has to report 1, not 2 bytes.
    return !message.is_discarded() && message.is_object() && Json::text(message, "event") == "inserted" &&
           Json::integer(message, "characters") == static_cast<std::int64_t>(scalars(text)) &&
           Json::text(message, "method") == "accessibility_selected_text";
}

std::string insert(const std::string &text, const Recipient &recipient)
{
    const std::string line = payload(text);
    try {
        // The focus is compared after the worker announces itself and just before the text is
        // written, so a field left during start-up gets nothing.
        const std::string result = invoke("native.text_insertion_worker", {"macos-accessibility"}, line,
                                          [recipient] { return recipient.unchanged(); });
        if (confirmed(result, text)) {
            return text;
        }
    } catch (...) {
        // Whatever went wrong, the field may or may not have changed: one answer for all.
    }
    throw VoiceError(unconfirmed);
}

} // namespace internal

} // namespace Recall
