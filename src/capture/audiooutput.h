#pragma once

#include "capture/audiobuffer.h"
#include "capture/ending.h"

#include <string>
#include <vector>

// Receives the capture stream's buffers and its stop notice. Each buffer goes through
// the per-buffer steps and its mixed samples are written to the output as raw
// little-endian float32, in one piece per buffer. Called from one thread at a time.
class AudioOutput final
{
public:
    // `output` is the descriptor written to (standard output in the helper); it is
    // borrowed, not closed.
    AudioOutput(int output, Finish finish);

    void stream(const AudioBuffer &buffer);
    // The stream stopped with an error; `error` is its description.
    void stopped(const std::string &error);

private:
    bool write(const std::vector<float> &samples);

    int m_output;
    Finish m_finish;
    std::vector<float> m_samples;
    std::vector<unsigned char> m_bytes;
};
