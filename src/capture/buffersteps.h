#pragma once

#include "capture/audiobuffer.h"

#include <string_view>
#include <vector>

// The steps every delivered buffer goes through before it reaches standard output:
// the type and validity checks, the format check, the skip rules and the mix-down to
// one channel in 32-bit float. Pure: no I/O, nothing kept between buffers.
namespace BufferSteps {

enum class Verdict
{
    ignored,     // nothing to write, capture goes on
    unsupported, // the buffer's format ends the capture
    samples,     // the mixed samples are ready to write
};

inline constexpr std::string_view unsupportedMessage =
    "ScreenCaptureKit returned an unsupported PCM format; expected 16 kHz Float32 audio";

// Fills `samples` with the buffer's frames mixed to one channel when the verdict is
// `samples`; leaves it empty otherwise. `samples` is reused to spare an allocation per
// buffer.
Verdict run(const AudioBuffer &buffer, std::vector<float> &samples);

} // namespace BufferSteps
