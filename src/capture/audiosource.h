#pragma once

class AudioOutput;

// Where the computer's sound comes from. Once started, the source hands its buffers to
// the output one at a time, in order, on one thread of its own, and tells it when the
// stream stops with an error.
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    // Returns once capture runs. Throws CaptureError when it cannot start. `output`
    // must outlive the source.
    virtual void start(AudioOutput &output) = 0;
};
