/*
 * Checks how BufferSteps::run sorts captured buffers into samples, ignored or unsupported, and how
 * it mixes their channels down to one float per frame. Planes holds the raw sample bytes, and
 * bufferOf builds an AudioBuffer whose spans point into them, so the bytes must live until run
 * returns. The tables vary one property of a good buffer at a time, which shows the order of the
 * checks: type, validity and a missing format come before the format's values, and these before
 * the amount of data. The last two tests cover unaligned memory and sizes too large to compute
 * plainly.
 */
#include "capture/buffersteps.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The fields are sample rate, sample type, channel count and whether the channels are interleaved
// in one plane; planar data has one plane per channel.
constexpr AudioFormat mono{16000, SampleType::float32, 1, true};
constexpr AudioFormat stereo{16000, SampleType::float32, 2, true};
constexpr AudioFormat stereoPlanar{16000, SampleType::float32, 2, false};

// Sample bytes that outlive the buffer pointing into them.
struct Planes
{
    // One entry per plane: interleaved audio fills a single entry, planar stereo two.
    std::vector<std::vector<std::byte>> bytes;

    // The spans borrow from bytes, so they dangle once this object is destroyed or a plane is
    // resized.
    std::vector<std::span<const std::byte>> spans() const
    {
        std::vector<std::span<const std::byte>> result;
        for (const auto &plane : bytes) {
            result.emplace_back(plane.data(), plane.size());
        }
        return result;
    }
};

std::vector<std::byte> bytesOf(const std::vector<float> &samples)
{
    // Going through raw bytes keeps the exact bit pattern of each float, which the bitwise
    // comparison further down depends on.
    std::vector<std::byte> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Sets neither type nor valid, so these keep AudioBuffer's defaults; the good mono case relies on
// the defaults meaning valid audio. Passing {} for planes is fine although it is a temporary,
// because no span is then made.
AudioBuffer bufferOf(const AudioFormat &format, std::uint32_t frames, const Planes &planes)
{
    AudioBuffer buffer;
    buffer.format = format;
    buffer.frames = frames;
    buffer.planes = planes.spans();
    return buffer;
}

TEST(BufferSteps, DecidesWhichBuffersToWriteSkipOrRefuse)
{
    // Two mono floats, 8 bytes. It is declared before the cases because their buffers point into
    // it. Three mono frames would need 12 bytes and two stereo frames 16, so both of those cases
    // come out as too short.
    const Planes one{{bytesOf({0.1f, 0.2f})}};
    struct Case
    {
        std::string name;
        AudioBuffer buffer;
        BufferSteps::Verdict verdict;
    };
    std::vector<Case> cases;
    const auto add = [&cases](std::string name, AudioBuffer buffer, BufferSteps::Verdict verdict) {
        cases.push_back({std::move(name), std::move(buffer), verdict});
    };
    using enum BufferSteps::Verdict;

    add("good mono buffer", bufferOf(mono, 2, one), samples);

    AudioBuffer screen = bufferOf(mono, 2, one);
    screen.type = OutputType::screen;
    add("not audio", screen, ignored);
    // Both rate and sample type are wrong here, which would give unsupported if the format were
    // looked at before the type.
    AudioBuffer screenBadFormat = bufferOf({48000, SampleType::int16, 2, true}, 2, one);
    screenBadFormat.type = OutputType::screen;
    add("not audio, whatever its format", screenBadFormat, ignored);

    AudioBuffer invalid = bufferOf(mono, 2, one);
    invalid.valid = false;
    add("invalid", invalid, ignored);
    AudioBuffer invalidBadFormat = bufferOf({48000, SampleType::float32, 1, true}, 2, one);
    invalidBadFormat.valid = false;
    add("invalid, whatever its format", invalidBadFormat, ignored);
    AudioBuffer unformatted = bufferOf(mono, 2, one);
    // A missing format is ignored, while a format that is present but wrong is unsupported.
    unformatted.format.reset();
    add("no format", unformatted, ignored);

    add("48 kHz", bufferOf({48000, SampleType::float32, 1, true}, 2, one), unsupported);
    add("44.1 kHz", bufferOf({44100, SampleType::float32, 1, true}, 2, one), unsupported);
    add("almost 16 kHz", bufferOf({16000.5, SampleType::float32, 1, true}, 2, one), unsupported);
    add("16-bit integers", bufferOf({16000, SampleType::int16, 1, true}, 2, one), unsupported);
    add("32-bit integers", bufferOf({16000, SampleType::int32, 1, true}, 2, one), unsupported);
    add("64-bit float", bufferOf({16000, SampleType::float64, 1, true}, 2, one), unsupported);
    add("no channels", bufferOf({16000, SampleType::float32, 0, true}, 2, one), unsupported);
    // The format is checked before the frame count and before the data is read.
    add("zero frames in a wrong format", bufferOf({48000, SampleType::float32, 1, true}, 0, {}), unsupported);

    add("zero frames", bufferOf(mono, 0, one), ignored);
    add("zero frames, no data", bufferOf(mono, 0, {}), ignored);
    add("data shorter than the frame count", bufferOf(mono, 3, one), ignored);
    add("interleaved stereo data for mono frames only", bufferOf(stereo, 2, one), ignored);
    add("planar with one plane of two", bufferOf(stereoPlanar, 2, one), ignored);
    add("no data at all", bufferOf(mono, 2, {}), ignored);
    // Here the plane list has one entry, but its span is null with size 0; the case before it has
    // no entry at all.
    AudioBuffer nullPlane = bufferOf(mono, 2, {});
    nullPlane.planes.emplace_back();
    add("empty plane", nullPlane, ignored);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out{9.0f}; // stale contents must not survive
        EXPECT_EQ(BufferSteps::run(c.buffer, out), c.verdict);
        // For the samples verdict the contents are left to the mixing test; the other verdicts
        // must leave the vector empty, not just unchanged.
        if (c.verdict != samples) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(BufferSteps, MixesDownInFloatPerFrameAndLayout)
{
    struct Case
    {
        std::string name;
        AudioFormat format;
        std::uint32_t frames;
        Planes planes;
        std::vector<float> expected;
    };
    // Both stereo cases hold the same two frames in different layouts, so they must agree: 0.5/2 +
    // 0.25/2 = 0.375 and -1.0/2 + 0.0/2 = -0.5.
    const std::vector<Case> cases{
        // One channel is passed through bit for bit, also outside the nominal range.
        {"mono passes through",
         mono,
         4,
         {{bytesOf({0.1f, -1.5f, 1e-30f, 1.0f})}},
         {0.1f, -1.5f, 1e-30f, 1.0f}},
        {"stereo interleaved", stereo, 2, {{bytesOf({0.5f, 0.25f, -1.0f, 0.0f})}}, {0.375f, -0.5f}},
        {"stereo planar",
         stereoPlanar,
         2,
         {{bytesOf({0.5f, -1.0f}), bytesOf({0.25f, 0.0f})}},
         {0.375f, -0.5f}},
        // Each sample is divided before the addition, in float, in channel order: the
        // sum divided once would give 0x1.99999ap-3 instead.
        {"three channels add their thirds in order",
         {16000, SampleType::float32, 3, true},
         1,
         {{bytesOf({0.1f, 0.2f, 0.3f})}},
         {0x1.99999cp-3f}},
        {"planar frames stay in order",
         {16000, SampleType::float32, 2, false},
         3,
         {{bytesOf({0.2f, 0.4f, 0.6f}), bytesOf({0.2f, 0.4f, 0.6f})}},
         {0.2f, 0.4f, 0.6f}},
        // Extra data beyond the frame count is not part of the buffer.
        {"only the counted frames", mono, 2, {{bytesOf({0.1f, 0.2f, 0.3f})}}, {0.1f, 0.2f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out;
        ASSERT_EQ(BufferSteps::run(bufferOf(c.format, c.frames, c.planes), out),
                  BufferSteps::Verdict::samples);
        // Stops the test on a wrong length, as the loop below uses the same index for both
        // vectors.
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(i);
            // Comparing bits is stricter than comparing floats, where -0.0 equals 0.0. The two
            // results named for the three-channel case are neighbouring floats, so a tolerance
            // would hide the difference.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(c.expected[i]))
                << out[i] << " vs " << c.expected[i];
        }
    }
}

TEST(BufferSteps, ReadsSamplesAtAnyAlignment)
{
    // The sound server hands out its memory as it is; nothing promises float alignment.
    const std::vector<std::byte> samples = bytesOf({0.5f, 0.25f});
    // The vector's own storage is aligned for float, so starting one byte in guarantees a
    // misaligned address.
    std::vector<std::byte> shifted(samples.size() + 1);
    std::memcpy(shifted.data() + 1, samples.data(), samples.size());
    AudioBuffer buffer;
    buffer.format = stereo;
    buffer.frames = 1;
    buffer.planes.emplace_back(shifted.data() + 1, samples.size());
    std::vector<float> out;
    ASSERT_EQ(BufferSteps::run(buffer, out), BufferSteps::Verdict::samples);
    EXPECT_EQ(out, std::vector<float>{0.375f});
}

// Frames × channels × 4 bytes must be worked out without wrapping: 2³¹ frames of 2³¹
// channels would otherwise need 0 bytes, and a short buffer would pass for a full one.
TEST(BufferSteps, SkipsABufferWhoseSizeDoesNotFit)
{
    const std::vector<std::byte> few(16);
    // With 2³¹ channels the size is 2⁶⁴ bytes, which is 0 in 64 bits. With 0xFFFFFFFF channels it
    // is 2⁶⁵ - 2³³, which still looks huge in 64 bits but is 0 in 32, so the two counts catch
    // different widths of arithmetic.
    for (const std::uint32_t channels : {std::uint32_t{1} << 31, std::uint32_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(channels);
        AudioBuffer buffer;
        buffer.format = AudioFormat{16000, SampleType::float32, channels, true};
        buffer.frames = std::uint32_t{1} << 31;
        buffer.planes = {std::span<const std::byte>(few.data(), few.size())};
        std::vector<float> samples{1.0f};
        EXPECT_EQ(BufferSteps::run(buffer, samples), BufferSteps::Verdict::ignored);
        EXPECT_TRUE(samples.empty());
    }
}

} // namespace
