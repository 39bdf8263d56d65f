#include "capture/buffersteps.h"

#include <cstring>

namespace BufferSteps {

namespace {

bool supported(const AudioFormat &format)
{
    return format.rate == 16000.0 && format.type == SampleType::float32 && format.channels >= 1;
}

float sampleAt(std::span<const std::byte> plane, std::size_t index)
{
    float value;
    std::memcpy(&value, plane.data() + index * sizeof(float), sizeof(float));
    return value;
}

// Whether the planes hold `frames` frames of the format: the counterpart of copying the
// buffer's data into a PCM buffer, which fails when the data is short.
bool complete(const AudioBuffer &buffer, const AudioFormat &format)
{
    const std::size_t frames = buffer.frames;
    const std::size_t samples = format.interleaved ? std::size_t{format.channels} : 1;
    std::size_t needed = 0;
    // A size that does not fit cannot be held by any buffer; the product must not wrap
    // into one that seems to.
    if (__builtin_mul_overflow(frames, samples, &needed) ||
        __builtin_mul_overflow(needed, sizeof(float), &needed)) {
        return false;
    }
    const std::size_t planes = format.interleaved ? 1 : format.channels;
    if (buffer.planes.size() != planes) {
        return false;
    }
    for (std::span<const std::byte> plane : buffer.planes) {
        if (plane.data() == nullptr || plane.size() < needed) {
            return false;
        }
    }
    return true;
}

} // namespace

Verdict run(const AudioBuffer &buffer, std::vector<float> &samples)
{
    samples.clear();
    if (buffer.type != OutputType::audio || !buffer.valid || !buffer.format) {
        return Verdict::ignored;
    }
    const AudioFormat &format = *buffer.format;
    if (!supported(format)) {
        return Verdict::unsupported;
    }
    if (buffer.frames == 0 || !complete(buffer, format)) {
        return Verdict::ignored;
    }

    const std::size_t frames = buffer.frames;
    const std::size_t channels = format.channels;
    // Divide each sample before adding, in float, so one channel passes through exactly
    // and the result does not depend on the accumulator's width.
    const float divisor = static_cast<float>(channels);
    samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float mixed = 0.0f;
        for (std::size_t j = 0; j < channels; ++j) {
            const float sample = format.interleaved ? sampleAt(buffer.planes[0], i * channels + j)
                                                    : sampleAt(buffer.planes[j], i);
            mixed += sample / divisor;
        }
        samples[i] = mixed;
    }
    return Verdict::samples;
}

} // namespace BufferSteps
