/*
 * Checks which session replies Recall::transcript turns into text and which it refuses with a
 * VoiceError. The helpers build a valid reply for session "s1", and each table case alters or
 * replaces it before the call, then compares the returned text or the error's message. Further
 * tests probe the length limit from both sides and run Recall's own self-check.
 */
#include "bridge/voiceerror.h"
#include "insertion/recall.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;

namespace {

// Expected when the session or a segment is malformed, unfinished, edited or does not match; the
// message below is for well-formed replies whose text is empty or too long.
const std::string review = "Open the workspace to review this transcript.";
const std::string unavailable = "No short, complete dictation available.";

json segment(const std::string &text)
{
    return {{"text", text}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
}

// A ready session "s1" holding `segments`, with a matching count.
json reply(const std::vector<json> &list)
{
    // Converting the vector once gives the array and its count the same source. The count is
    // stored as a JSON integer, which matters because the table expects 1.0 to be refused although
    // it equals 1.
    const json segments = list;
    return {{"session",
             {{"id", "s1"}, {"state", "ready"}, {"segment_count", segments.size()}, {"metadata", json::object()}}},
            {"segments", segments}};
}

struct Case
{
    const char *name;
    std::function<void(json &)> change; // applied to reply({segment("hello")})
    std::string expected;               // the text, or the message of the failure
    bool fails;
};

TEST(TranscriptTest, AcceptsOnlyShortCompleteDictations)
{
    // The two metadata entries follow different rules: last_error is refused even as an empty
    // string and passes only as null, while dropped_capture_seconds is refused at 0.5 but passes
    // at 0.0 and as the text "1". Segment flags must be real booleans, so is_final set to 1 is
    // refused.
    const std::vector<Case> cases = {
        {"plain", [](json &) {}, "hello", false},
        {"trimmed and joined",
         [](json &r) {
             // The empty and the blank segment add no separator of their own: four segments give
             // "first second" with a single space.
             r = reply({segment("  first"), segment(""), segment("second  "), segment(" \n\t ")});
         },
         "first second", false},
        {"inner white space kept", [](json &r) { r = reply({segment("\u00a0a  b\n")}); }, "a  b", false},
        // U+FEFF is no white space and no byte order mark inside a reply: it stays.
        {"leading U+FEFF kept", [](json &r) { r = reply({segment("\ufeffhello")}); }, "\ufeffhello", false},
        {"other id", [](json &r) { r["session"]["id"] = "s2"; }, review, true},
        {"id not text", [](json &r) { r["session"]["id"] = 1; }, review, true},
        {"not ready", [](json &r) { r["session"]["state"] = "processing"; }, review, true},
        {"no session", [](json &r) { r.erase("session"); }, review, true},
        {"count mismatch", [](json &r) { r["session"]["segment_count"] = 2; }, review, true},
        {"count as text", [](json &r) { r["session"]["segment_count"] = "1"; }, review, true},
        {"count with fraction", [](json &r) { r["session"]["segment_count"] = 1.0; }, review, true},
        {"segments malformed, count 1", [](json &r) { r["segments"] = json::array({segment("a"), 3}); }, review, true},
        {"no metadata", [](json &r) { r["session"].erase("metadata"); }, review, true},
        {"metadata not an object", [](json &r) { r["session"]["metadata"] = json::array(); }, review, true},
        {"last_error null", [](json &r) { r["session"]["metadata"]["last_error"] = nullptr; }, "hello", false},
        {"last_error empty", [](json &r) { r["session"]["metadata"]["last_error"] = ""; }, review, true},
        {"dropped 0.0", [](json &r) { r["session"]["metadata"]["dropped_capture_seconds"] = 0.0; }, "hello", false},
        {"dropped 0.5", [](json &r) { r["session"]["metadata"]["dropped_capture_seconds"] = 0.5; }, review, true},
        {"dropped as text", [](json &r) { r["session"]["metadata"]["dropped_capture_seconds"] = "1"; }, "hello", false},
        {"revision 2", [](json &r) { r["segments"][0]["revision"] = 2; }, review, true},
        {"not final", [](json &r) { r["segments"][0]["is_final"] = false; }, review, true},
        {"edited", [](json &r) { r["segments"][0]["user_edited"] = true; }, review, true},
        {"edited flag missing", [](json &r) { r["segments"][0].erase("user_edited"); }, review, true},
        {"final as number", [](json &r) { r["segments"][0]["is_final"] = 1; }, review, true},
        {"text missing", [](json &r) { r["segments"][0].erase("text"); }, review, true},
        {"empty segment object", [](json &r) { r = reply({json::object()}); }, review, true},
        {"no segments", [](json &r) { r = reply({}); }, unavailable, true},
        {"only blanks", [](json &r) { r = reply({segment("   ")}); }, unavailable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a change cannot leak into the next one.
        json r = reply({segment("hello")});
        c.change(r);
        try {
            // The id must equal the one in reply(), or each case would end as a mismatch.
            const std::string text = Recall::transcript(r, "s1");
            EXPECT_FALSE(c.fails) << "accepted: " << text;
            EXPECT_EQ(text, c.expected);
        } catch (const VoiceError &error) {
            // Only VoiceError counts as a refusal; another exception type, such as a JSON type
            // error, escapes the loop and fails the test.
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(error.message(), c.expected);
        }
    }
}

TEST(TranscriptTest, LimitsTheLengthInScalarValues)
{
    // "é" is two UTF-8 bytes and one scalar value; "😀" four bytes, one scalar, two UTF-16 units.
    for (const std::string &unit : {std::string("a"), std::string("\u00e9"), std::string("\U0001F600")}) {
        SCOPED_TRACE(unit);
        std::string at;
        // Builds exactly the longest accepted text. For "é" that is 100000 bytes, for "😀" 200000
        // bytes or 100000 UTF-16 units, so a limit counted in bytes or UTF-16 units would refuse
        // it.
        for (int i = 0; i < 50000; ++i) {
            at += unit;
        }
        EXPECT_EQ(Recall::transcript(reply({segment(at)}), "s1"), at);
        try {
            Recall::transcript(reply({segment(at + unit)}), "s1");
            // Reached only when the call above returns instead of throwing.
            ADD_FAILURE() << "50001 scalar values accepted";
        } catch (const VoiceError &error) {
            EXPECT_EQ(error.message(), unavailable);
        }
    }
    // The joining space counts too.
    const std::string half(25000, 'a');
    // 25000 + 1 + 25000 makes 50001, one over the limit, though the segments alone hold just
    // 50000.
    EXPECT_THROW(Recall::transcript(reply({segment(half), segment(half)}), "s1"), VoiceError);
}

TEST(TranscriptTest, SelfCheckPasses)
{
    EXPECT_NO_THROW(Recall::selfCheck());
}

} // namespace
