#include "capture/pulsesource.h"

#include "capture/audiooutput.h"

#include <cstddef>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <span>

namespace {

// The name PulseAudio gives its placeholder sink when there is no real output device;
// PipeWire's pulse server uses it too.
constexpr std::string_view dummySink = "auto_null";

SampleType sampleType(pa_sample_format_t format)
{
    switch (format) {
    case PA_SAMPLE_FLOAT32NE:
        return SampleType::float32;
    case PA_SAMPLE_S16NE:
        return SampleType::int16;
    case PA_SAMPLE_S32NE:
        return SampleType::int32;
    default:
        return SampleType::other;
    }
}

bool ended(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

bool ended(pa_stream_state_t state)
{
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

} // namespace

// Holds the loop's lock for one scope; callbacks run with it held on the loop thread.
class PulseSource::Lock final
{
public:
    explicit Lock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

PulseSource::~PulseSource()
{
    if (m_loop == nullptr) {
        return;
    }
    if (m_running) {
        pa_threaded_mainloop_stop(m_loop);
    }
    drop();
    settled();
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

void PulseSource::start(AudioOutput &output)
{
    m_output = &output;
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) {
        throw CaptureError(CaptureError::Reason::server, pa_strerror(PA_ERR_INTERNAL));
    }
    pa_threaded_mainloop_set_name(m_loop, "tovask.audio");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "tovask-capture");
    if (m_context == nullptr) {
        throw CaptureError(CaptureError::Reason::server, pa_strerror(PA_ERR_INTERNAL));
    }
    pa_context_set_state_callback(m_context, onContextState, this);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        throw CaptureError(CaptureError::Reason::server, pa_strerror(PA_ERR_INTERNAL));
    }
    m_running = true;

    Lock lock(m_loop);
    connect();
    // The default sink changes with server events; a sink coming or going can change
    // which one the server picks. Sink changes (volume, suspend) are frequent and never
    // do, so they are not looked at.
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context *, pa_subscription_event_type_t event, std::uint32_t, void *data) {
            const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
                (facility == PA_SUBSCRIPTION_EVENT_SINK && type != PA_SUBSCRIPTION_EVENT_CHANGE)) {
                static_cast<PulseSource *>(data)->lookForOutput();
            }
        },
        this);
    pa_operation *subscribing = pa_context_subscribe(
        m_context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
        nullptr, nullptr);
    if (subscribing == nullptr) {
        fail();
    }
    pa_operation_unref(subscribing);

    lookForOutput();
    while (!m_capturing) {
        if (m_failure) {
            throw *m_failure;
        }
        if (ended(pa_context_get_state(m_context))) {
            fail();
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

void PulseSource::connect()
{
    // Never start a server of our own: without one there is nothing to capture.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        fail();
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            return;
        }
        if (ended(state)) {
            fail();
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

// Asks the server for its default sink; the answers arrive on the loop thread and end
// in found(). Only one lookup runs at a time: what changes meanwhile asks again after it.
void PulseSource::lookForOutput()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    m_lookAgain = false;
    pa_operation *operation = pa_context_get_server_info(m_context, onServerInfo, this);
    if (operation == nullptr) {
        failed(CaptureError::Reason::server, errorText());
        return;
    }
    pa_operation_unref(operation);
}

void PulseSource::onServerInfo(pa_context *, const pa_server_info *info, void *data)
{
    auto *source = static_cast<PulseSource *>(data);
    if (info == nullptr) {
        source->failed(CaptureError::Reason::server, source->errorText());
        return;
    }
    const std::string sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    if (sink.empty() || sink == dummySink) {
        source->found(std::nullopt);
        return;
    }
    if (source->m_stream != nullptr && sink == source->m_sink) {
        source->lookAgain();
        return;
    }
    source->m_candidate.reset();
    pa_operation *operation = pa_context_get_sink_info_by_name(source->m_context, sink.c_str(), onSinkInfo, data);
    if (operation == nullptr) {
        source->failed(CaptureError::Reason::server, source->errorText());
        return;
    }
    pa_operation_unref(operation);
}

void PulseSource::onSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *data)
{
    auto *source = static_cast<PulseSource *>(data);
    if (eol < 0) {
        // The default can name a sink that has just gone away (PipeWire names a
        // placeholder when it has none at all).
        if (pa_context_errno(context) == PA_ERR_NOENTITY) {
            source->found(std::nullopt);
        } else {
            source->failed(CaptureError::Reason::server, source->errorText());
        }
        return;
    }
    if (eol == 0) {
        if (info != nullptr && info->name != nullptr && info->monitor_source_name != nullptr &&
            *info->monitor_source_name != '\0' && info->name != dummySink) {
            source->m_candidate = Output{info->name, info->monitor_source_name};
        }
        return;
    }
    const std::optional<Output> output = std::move(source->m_candidate);
    source->m_candidate.reset();
    source->found(output);
}

// The lookup's outcome: the default sink's monitor, or nothing the user could be
// listening to.
void PulseSource::found(const std::optional<Output> &output)
{
    m_looking = false;
    if (!output && !m_capturing) {
        failed(CaptureError::Reason::noOutput, {});
        return;
    }
    if (m_stream == nullptr && (!output || output->sink == m_refused)) {
        if (m_settling == nullptr) {
            // The recorded output went away and none is left to follow.
            m_output->stopped(*m_lost);
            return;
        }
        // The server may not have named the new default yet; its events will come.
        lookAgain();
        return;
    }
    if (output) {
        record(*output);
    }
    lookAgain();
}

void PulseSource::lookAgain()
{
    m_looking = false;
    if (m_lookAgain) {
        lookForOutput();
    }
}

// Moves capture to `output`'s monitor. Whatever the old stream still holds is thrown
// away with it: it would arrive late, after the switch was decided.
void PulseSource::record(const Output &output)
{
    drop();
    m_sink = output.sink;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 16000, 1};
    m_stream = pa_stream_new(m_context, "System audio", &format, nullptr);
    if (m_stream == nullptr) {
        failed(CaptureError::Reason::server, errorText());
        return;
    }
    pa_stream_set_state_callback(m_stream, onStreamState, this);
    pa_stream_set_read_callback(m_stream, onRead, this);

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize =
        static_cast<std::uint32_t>(pa_usec_to_bytes(std::chrono::microseconds(fragment).count(), &format));
    // Stay on this monitor: if its sink goes away the server would otherwise move the
    // stream to some other source, possibly a microphone. Following the user to another
    // output is done here, from the sink the server names as the default, whose monitor
    // is always a monitor.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, output.monitor.c_str(), &attributes, flags) < 0) {
        failed(CaptureError::Reason::server, errorText());
    }
}

void PulseSource::drop()
{
    if (m_stream == nullptr) {
        return;
    }
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_ready = false;
}

// The stream ended with `error`: follow the default sink if there is one, otherwise
// that is the end of the capture.
void PulseSource::lost(const std::string &error)
{
    if (!m_capturing) {
        failed(CaptureError::Reason::server, error);
        return;
    }
    if (!m_ready) {
        m_refused = m_sink;
    }
    drop();
    m_lost = error;
    if (m_settling == nullptr) {
        m_settling = pa_context_rttime_new(
            m_context, pa_rtclock_now() + std::chrono::microseconds(settle).count(),
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *source = static_cast<PulseSource *>(data);
                source->settled();
                if (source->m_stream == nullptr) {
                    source->lookForOutput();
                }
            },
            this);
    }
    lookForOutput();
}

// Ends the wait for a new default after the recorded output went away.
void PulseSource::settled()
{
    if (m_settling != nullptr) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_settling);
        m_settling = nullptr;
    }
}

void PulseSource::failed(CaptureError::Reason reason, const std::string &description)
{
    if (m_capturing) {
        m_output->stopped(description);
        return;
    }
    m_failure.emplace(reason, description);
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseSource::onContextState(pa_context *context, void *data)
{
    auto *source = static_cast<PulseSource *>(data);
    if (source->m_capturing && ended(pa_context_get_state(context))) {
        source->m_output->stopped(source->errorText());
        return;
    }
    pa_threaded_mainloop_signal(source->m_loop, 0);
}

void PulseSource::onStreamState(pa_stream *stream, void *data)
{
    auto *source = static_cast<PulseSource *>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        // The server may grant other values than asked for; the buffers say what they got.
        const pa_sample_spec *granted = pa_stream_get_sample_spec(stream);
        source->m_format = {static_cast<double>(granted->rate), sampleType(granted->format), granted->channels, true};
        source->m_ready = true;
        source->m_capturing = true;
        source->m_lost.reset();
        source->m_refused.reset();
        source->settled();
        pa_threaded_mainloop_signal(source->m_loop, 0);
    } else if (ended(state)) {
        source->lost(source->errorText());
    }
}

void PulseSource::onRead(pa_stream *stream, std::size_t, void *data)
{
    auto *source = static_cast<PulseSource *>(data);
    const pa_sample_spec *granted = pa_stream_get_sample_spec(stream);
    const std::size_t frameSize = pa_frame_size(granted);
    for (;;) {
        const void *bytes = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0) {
            source->m_output->stopped(source->errorText());
            return;
        }
        if (length == 0) {
            return;
        }
        // A hole (no data, only a length) is lost audio: it arrives as an invalid buffer.
        AudioBuffer buffer;
        buffer.valid = bytes != nullptr;
        buffer.format = source->m_format;
        buffer.frames = static_cast<std::uint32_t>(length / frameSize);
        if (bytes != nullptr) {
            buffer.planes.emplace_back(static_cast<const std::byte *>(bytes), length);
        }
        source->m_output->stream(buffer);
        pa_stream_drop(stream);
    }
}

void PulseSource::fail() const
{
    throw CaptureError(CaptureError::Reason::server, errorText());
}

std::string PulseSource::errorText() const
{
    return pa_strerror(pa_context_errno(m_context));
}
