// The service's reply as the runner reads it, then, when it succeeds, the payload as
// the controller reads a dictation status. The first byte picks the exit status.
#include "bridge/engine.h"
#include "bridge/voiceerror.h"
#include "controller/dictationstatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int status = data[0] % 3;
    const std::string output(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        const Json::Value payload = Engine::internal::reply(status, output);
        const DictationStatus::Settings kept;
        DictationStatus::read(payload, kept);
    } catch (const VoiceError &) {
    }
    return 0;
}
