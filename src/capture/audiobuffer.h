#pragma once

#include "capture/audioformat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a stream hands to its output: audio, or something else it also produces.
enum class OutputType
{
    audio,
    screen,
};

// One buffer as a capture source delivers it. The bytes are only borrowed for the call
// that receives the buffer.
struct AudioBuffer
{
    OutputType type = OutputType::audio;
    bool valid = true;
    std::optional<AudioFormat> format;
    std::uint32_t frames = 0;
    // The sample bytes in native byte order: one span when interleaved, one per channel
    // otherwise. Need not be aligned.
    std::vector<std::span<const std::byte>> planes;
};
