// One delivered capture buffer: its format, frame count and planes come from the input,
// including counts far beyond the bytes that follow.
#include "capture/buffersteps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <typename T>
T take(const std::uint8_t *&data, std::size_t &size)
{
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto flags = take<std::uint8_t>(data, size);
    const auto kind = take<std::uint8_t>(data, size);
    const auto channels = take<std::uint32_t>(data, size);
    const auto frames = take<std::uint32_t>(data, size);
    const auto planes = take<std::uint8_t>(data, size);

    AudioBuffer buffer;
    buffer.type = (flags & 1) != 0 ? OutputType::screen : OutputType::audio;
    buffer.valid = (flags & 2) == 0;
    if ((flags & 4) == 0) {
        AudioFormat format;
        format.rate = (flags & 8) != 0 ? 48000.0 : 16000.0;
        format.type = static_cast<SampleType>(kind % 5);
        format.channels = (flags & 0x80) != 0 ? channels : channels % 8;
        format.interleaved = (flags & 0x10) == 0;
        buffer.format = format;
    }
    // Small counts reach the mixing; large ones test the size checks.
    buffer.frames = (flags & 0x20) != 0 ? frames : frames % 4096;
    // The rest is split among the planes; the first may be a null span.
    const std::size_t count = planes % 9;
    const std::size_t each = count == 0 ? 0 : size / count;
    for (std::size_t i = 0; i < count; ++i) {
        const bool none = i == 0 && (planes & 0x80) != 0;
        buffer.planes.emplace_back(none ? nullptr : reinterpret_cast<const std::byte *>(data + i * each),
                                   none ? 0 : each);
    }
    std::vector<float> samples;
    const BufferSteps::Verdict verdict = BufferSteps::run(buffer, samples);
    if (verdict == BufferSteps::Verdict::samples ? samples.size() != buffer.frames : !samples.empty()) {
        __builtin_trap();
    }
    return 0;
}
