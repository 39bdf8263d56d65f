// What the insertion worker prints: its ready line and its reply to the text it was
// given, and a saved session's reply as the transcript reader takes it.
#include "bridge/voiceerror.h"
#include "insertion/recall.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    Recall::internal::announcedReady(bytes);
    Recall::internal::confirmed(bytes, "hello wörld");
    const Json::Value reply = Json::parse(bytes);
    if (!reply.is_discarded()) {
        try {
            Recall::transcript(reply, "s1");
        } catch (const VoiceError &) {
        }
    }
    return 0;
}
