#include "capture/audiooutput.h"

#include "capture/buffersteps.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <utility>

AudioOutput::AudioOutput(int output, Finish finish) : m_output(output), m_finish(std::move(finish)) {}

void AudioOutput::stream(const AudioBuffer &buffer)
{
    switch (BufferSteps::run(buffer, m_samples)) {
    case BufferSteps::Verdict::ignored:
        return;
    case BufferSteps::Verdict::unsupported:
        m_finish({1, std::string(BufferSteps::unsupportedMessage)});
        return;
    case BufferSteps::Verdict::samples:
        if (!write(m_samples)) {
            // The reader has gone: that is the end of the job, not an error.
            m_finish({0, {}});
        }
        return;
    }
}

void AudioOutput::stopped(const std::string &error)
{
    m_finish({1, "Capture stopped: " + error});
}

bool AudioOutput::write(const std::vector<float> &samples)
{
    const unsigned char *next = reinterpret_cast<const unsigned char *>(samples.data());
    if constexpr (std::endian::native == std::endian::big) {
        m_bytes.resize(samples.size() * sizeof(float));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::uint32_t bits = __builtin_bswap32(std::bit_cast<std::uint32_t>(samples[i]));
            std::memcpy(m_bytes.data() + i * sizeof(float), &bits, sizeof(bits));
        }
        next = m_bytes.data();
    }
    // One write call normally takes the whole buffer; a signal can cut it short, and
    // the rest must follow or the stream would lose its sample alignment.
    std::size_t left = samples.size() * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(m_output, next, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}
