#pragma once

#include "capture/audioformat.h"
#include "capture/audiosource.h"

#include <chrono>
#include <string>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// The computer's sound from the sound server (PulseAudio, or PipeWire's pulse server):
// a record stream on the monitor source of the default sink, asked for at 16 kHz, one
// channel, float32. The server's own thread ("tovask.audio") delivers the buffers.
// This process plays nothing, so its own sound is never part of what it records.
class PulseSource final : public AudioSource
{
public:
    // How much audio the server collects before handing it over. Its default would be
    // about two seconds, far too late for a live transcript.
    static constexpr std::chrono::milliseconds fragment{40};

    PulseSource() = default;
    ~PulseSource() override;
    PulseSource(const PulseSource &) = delete;
    PulseSource &operator=(const PulseSource &) = delete;

    void start(AudioOutput &output) override;

private:
    class Lock;

    static void onContextState(pa_context *context, void *data);
    static void onStreamState(pa_stream *stream, void *data);
    static void onRead(pa_stream *stream, std::size_t bytes, void *data);

    void connect();
    std::string monitorOfDefaultSink();
    void record(const std::string &monitor);
    [[noreturn]] void fail() const;
    std::string errorText() const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    AudioOutput *m_output = nullptr;
    AudioFormat m_format;
    bool m_running = false;   // the loop thread was started
    bool m_capturing = false; // the stream became ready; a stop now ends the capture
};
