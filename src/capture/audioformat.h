#pragma once

#include <cstdint>

// The sample types a capture source can deliver. Only float32 is accepted downstream;
// the others exist so that a source can say what it really got.
enum class SampleType
{
    float32,
    float64,
    int16,
    int32,
    other,
};

// The format of one delivered buffer: rate, sample type, channel count and layout.
struct AudioFormat
{
    double rate = 0;
    SampleType type = SampleType::other;
    std::uint32_t channels = 0;
    // Interleaved: one array, frame i channel j at i × channels + j. Otherwise one
    // array per channel.
    bool interleaved = true;

    bool operator==(const AudioFormat &) const = default;
};
