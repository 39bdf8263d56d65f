/*
 * Feeds audio buffers to AudioOutput and reads the resulting bytes back from a pipe. SetUp makes
 * the pipe, output hands its writing end to the object under test, and drained collects what has
 * arrived. Endings are recorded in m_endings, so a test can check the status and message and then
 * carry on. Closing the reading end early plays the part of a consumer that has gone away.
 */
#include "capture/audiooutput.h"

#include "capture/buffersteps.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// AudioOutput writing into a pipe the test reads back, with the endings recorded
// instead of ending the process.
class AudioOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With the signal ignored, writing to a pipe without a reader fails with EPIPE instead of
        // killing the test process. The old handler is kept for TearDown.
        m_previous = std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        m_reader = fds[0];
        m_writer = fds[1];
        // The writer blocks like standard output does; only the test's reads must not.
        ASSERT_EQ(::fcntl(m_writer, F_SETFL, 0), 0);
    }

    void TearDown() override
    {
        closeReader();
        ::close(m_writer);
        std::signal(SIGPIPE, m_previous);
    }

    void closeReader()
    {
        if (m_reader >= 0) {
            ::close(m_reader);
            // A test may close the reader before TearDown does so again. The -1 prevents a second
            // close, which could hit an unrelated descriptor that has been given the same number.
            m_reader = -1;
        }
    }

    std::vector<unsigned char> drained() const
    {
        std::vector<unsigned char> bytes;
        unsigned char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(m_reader, chunk, sizeof chunk);
            // An empty pipe gives -1 because the reader does not block, and a closed writer gives
            // 0. Both mean that there is nothing more to collect.
            if (got <= 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }

    AudioOutput output()
    {
        return AudioOutput(m_writer, [this](const Ending &ending) { m_endings.push_back(ending); });
    }

    static AudioBuffer buffer(const AudioFormat &format, const std::vector<float> &samples,
                              std::uint32_t frames)
    {
        AudioBuffer result;
        result.format = format;
        result.frames = frames;
        // One plane holds all channels, frame by frame: two stereo frames are four floats, 16
        // bytes.
        result.planes.emplace_back(reinterpret_cast<const std::byte *>(samples.data()),
                                   samples.size() * sizeof(float));
        return result;
    }

    int m_reader = -1;
    int m_writer = -1;
    std::vector<Ending> m_endings;

private:
    void (*m_previous)(int) = SIG_DFL;
};

constexpr AudioFormat mono{16000, SampleType::float32, 1, true};
constexpr AudioFormat stereo{16000, SampleType::float32, 2, true};

TEST_F(AudioOutputTest, WritesMixedSamplesAsLittleEndianFloat32InArrivalOrder)
{
    AudioOutput out = output();
    const std::vector<float> first{1.0f, -0.5f};
    const std::vector<float> second{0.5f, 0.25f, -2.0f, 0.0f};
    out.stream(buffer(mono, first, 2));
    out.stream(buffer(mono, {}, 0)); // zero frames: nothing written, capture goes on
    // Each stereo frame becomes the mean of its two samples: (0.5 + 0.25) / 2 = 0.375 and (-2.0 +
    // 0.0) / 2 = -1.0.
    out.stream(buffer(stereo, second, 2));

    // 1.0, -0.5, 0.375, -1.0 as IEEE 754 single precision, least significant byte first.
    const std::vector<unsigned char> expected{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xbf,
                                              0x00, 0x00, 0xc0, 0x3e, 0x00, 0x00, 0x80, 0xbf};
    EXPECT_EQ(drained(), expected);
    EXPECT_TRUE(m_endings.empty());
}

TEST_F(AudioOutputTest, EndsOnUnsupportedFormatWithoutWriting)
{
    AudioOutput out = output();
    const std::vector<float> samples{0.1f, 0.2f};
    // Each format differs from the accepted mono one in a single property, first the rate and then
    // the sample type, so both checks are tested separately.
    const std::vector<AudioFormat> formats{{48000, SampleType::float32, 1, true},
                                           {16000, SampleType::int16, 1, true}};
    for (const AudioFormat &format : formats) {
        SCOPED_TRACE(format.rate);
        // The same output object serves both formats, so the first ending must be cleared before
        // the second is checked.
        m_endings.clear();
        out.stream(buffer(format, samples, 2));
        EXPECT_EQ(m_endings, (std::vector<Ending>{{1, std::string(BufferSteps::unsupportedMessage)}}));
        EXPECT_TRUE(drained().empty());
    }
}

TEST_F(AudioOutputTest, ClosedReaderEndsWithStatusZeroAndNoMessage)
{
    AudioOutput out = output();
    const std::vector<float> samples{0.1f, 0.2f};
    out.stream(buffer(mono, samples, 2));
    EXPECT_TRUE(m_endings.empty());
    // The write before this succeeded, so the ending recorded below comes from the closed reader
    // alone.
    closeReader();
    out.stream(buffer(mono, samples, 2));
    EXPECT_EQ(m_endings, (std::vector<Ending>{{0, {}}}));
}

TEST_F(AudioOutputTest, StopEndsWithStatusOneAndTheError)
{
    AudioOutput out = output();
    out.stopped("Connection terminated");
    EXPECT_EQ(m_endings, (std::vector<Ending>{{1, "Capture stopped: Connection terminated"}}));
}

} // namespace
