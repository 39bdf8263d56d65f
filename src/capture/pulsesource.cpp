#include "capture/pulsesource.h"

#include "capture/audiooutput.h"
#include "capture/captureerror.h"

#include <cstddef>
#include <optional>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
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
    if (m_stream != nullptr) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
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
    record(monitorOfDefaultSink());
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

std::string PulseSource::monitorOfDefaultSink()
{
    struct Query
    {
        PulseSource *source = nullptr;
        bool answered = false;
        std::optional<std::string> text;
    };

    const auto await = [this](pa_operation *operation) {
        if (operation == nullptr) {
            fail();
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_operation_unref(operation);
    };

    Query server;
    server.source = this;
    await(pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *query = static_cast<Query *>(data);
            query->answered = info != nullptr;
            if (info != nullptr && info->default_sink_name != nullptr) {
                query->text = info->default_sink_name;
            }
            pa_threaded_mainloop_signal(query->source->m_loop, 0);
        },
        &server));
    if (!server.answered) {
        fail();
    }
    if (!server.text || server.text->empty() || *server.text == dummySink) {
        throw CaptureError(CaptureError::Reason::noOutput, {});
    }

    Query sink;
    sink.source = this;
    await(pa_context_get_sink_info_by_name(
        m_context, server.text->c_str(),
        [](pa_context *, const pa_sink_info *info, int eol, void *data) {
            auto *query = static_cast<Query *>(data);
            if (eol == 0 && info != nullptr) {
                query->answered = true;
                if (info->monitor_source_name != nullptr) {
                    query->text = info->monitor_source_name;
                }
            }
            if (eol != 0) {
                pa_threaded_mainloop_signal(query->source->m_loop, 0);
            }
        },
        &sink));
    if (!sink.answered) {
        // The default sink can name a device that has just gone away.
        if (pa_context_errno(m_context) == PA_ERR_NOENTITY) {
            throw CaptureError(CaptureError::Reason::noOutput, {});
        }
        fail();
    }
    if (!sink.text || sink.text->empty()) {
        throw CaptureError(CaptureError::Reason::noOutput, {});
    }
    return *sink.text;
}

void PulseSource::record(const std::string &monitor)
{
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 16000, 1};
    m_stream = pa_stream_new(m_context, "System audio", &format, nullptr);
    if (m_stream == nullptr) {
        fail();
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
    // stream to some other source, possibly a microphone.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, monitor.c_str(), &attributes, flags) < 0) {
        fail();
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) {
            return;
        }
        if (ended(state) || ended(pa_context_get_state(m_context))) {
            fail();
        }
        pa_threaded_mainloop_wait(m_loop);
    }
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
    if (state == PA_STREAM_READY && !source->m_capturing) {
        // The server may grant other values than asked for; the buffers say what they got.
        const pa_sample_spec *granted = pa_stream_get_sample_spec(stream);
        source->m_format = {static_cast<double>(granted->rate), sampleType(granted->format), granted->channels, true};
        source->m_capturing = true;
    } else if (source->m_capturing && ended(state)) {
        source->m_output->stopped(source->errorText());
        return;
    }
    pa_threaded_mainloop_signal(source->m_loop, 0);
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
