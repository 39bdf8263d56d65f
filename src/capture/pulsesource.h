#pragma once

#include "capture/audioformat.h"
#include "capture/audiosource.h"
#include "capture/captureerror.h"

#include <chrono>
#include <optional>
#include <string>

struct pa_context;
struct pa_server_info;
struct pa_sink_info;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

// The computer's sound from the sound server (PulseAudio, or PipeWire's pulse server):
// a record stream on the monitor source of the default sink, asked for at 16 kHz, one
// channel, float32. When the user picks another output, or the recorded one goes away
// and another takes its place, the stream moves to the new default's monitor. The
// server's own thread ("tovask.audio") delivers the buffers. This process plays
// nothing, so its own sound is never part of what it records.
class PulseSource final : public AudioSource
{
public:
    // How much audio the server collects before handing it over. Its default would be
    // about two seconds, far too late for a live transcript.
    static constexpr std::chrono::milliseconds fragment{40};

    // How long the server may take to name a new default after the recorded output went
    // away. PipeWire can end the stream before it tells that the sink is gone.
    static constexpr std::chrono::milliseconds settle{500};

    PulseSource() = default;
    ~PulseSource() override;
    PulseSource(const PulseSource &) = delete;
    PulseSource &operator=(const PulseSource &) = delete;

    void start(AudioOutput &output) override;

private:
    class Lock;

    // A sink the user can listen to, and the monitor source that carries its sound.
    struct Output
    {
        std::string sink;
        std::string monitor;
    };

    static void onContextState(pa_context *context, void *data);
    static void onServerInfo(pa_context *context, const pa_server_info *info, void *data);
    static void onSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *data);
    static void onStreamState(pa_stream *stream, void *data);
    static void onRead(pa_stream *stream, std::size_t bytes, void *data);

    void connect();
    void lookForOutput();
    void found(const std::optional<Output> &output);
    void lookAgain();
    void record(const Output &output);
    void drop();
    void lost(const std::string &error);
    void settled();
    void failed(CaptureError::Reason reason, const std::string &description);
    [[noreturn]] void fail() const;
    std::string errorText() const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    AudioOutput *m_output = nullptr;
    AudioFormat m_format;
    bool m_running = false;   // the loop thread was started
    // A stream became ready: from now on a failure of the server ends the capture, and a
    // lost stream makes way for the default's.
    bool m_capturing = false;
    bool m_ready = false;     // m_stream is ready (not still connecting)
    std::string m_sink;       // the sink whose monitor m_stream records
    // The recorded stream ended with this error and no other has taken its place yet.
    std::optional<std::string> m_lost;
    // Runs out when the server has had its time to name another output after a loss.
    pa_time_event *m_settling = nullptr;
    // The sink whose monitor refused a stream since the last one that worked: asking it
    // again would only repeat the refusal.
    std::optional<std::string> m_refused;
    // A lookup is under way, and whether something changed since it was asked.
    bool m_looking = false;
    bool m_lookAgain = false;
    std::optional<Output> m_candidate; // what the running lookup found so far
    std::optional<CaptureError> m_failure; // why start() cannot go on
};
