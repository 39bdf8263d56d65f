#include "soundserver.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <memory>
#include <string>
#include <vector>

namespace SoundServer {

namespace {

struct Source
{
    std::string name;
    bool monitor = false;
};

struct Probe
{
    int pending = 0; // introspection requests still to answer
    bool failed = false;
    bool ready = false;
    std::string defaultSink;
    std::string sinkMonitor; // the monitor source of the default sink
    bool sinkFound = false;
    std::vector<Source> sources;
};

void onSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *probe = static_cast<Probe *>(data);
    if (eol != 0) {
        --probe->pending;
        return;
    }
    if (info != nullptr && info->name != nullptr) {
        probe->sources.push_back({info->name, info->monitor_of_sink != PA_INVALID_INDEX});
    }
}

void onSink(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *probe = static_cast<Probe *>(data);
    if (eol != 0) {
        --probe->pending;
        return;
    }
    if (info != nullptr && info->monitor_source_name != nullptr) {
        probe->sinkFound = true;
        probe->sinkMonitor = info->monitor_source_name;
    }
}

void onServer(pa_context *context, const pa_server_info *info, void *data)
{
    auto *probe = static_cast<Probe *>(data);
    --probe->pending;
    if (info == nullptr || info->default_sink_name == nullptr) {
        return;
    }
    probe->defaultSink = info->default_sink_name;
    if (probe->defaultSink == "auto_null") {
        return;
    }
    if (pa_operation *operation = pa_context_get_sink_info_by_name(context, info->default_sink_name, onSink, probe)) {
        ++probe->pending;
        pa_operation_unref(operation);
    }
}

void onState(pa_context *context, void *data)
{
    auto *probe = static_cast<Probe *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        probe->ready = true;
        if (pa_operation *operation = pa_context_get_source_info_list(context, onSource, probe)) {
            ++probe->pending;
            pa_operation_unref(operation);
        }
        if (pa_operation *operation = pa_context_get_server_info(context, onServer, probe)) {
            ++probe->pending;
            pa_operation_unref(operation);
        }
        if (probe->pending == 0) {
            probe->failed = true;
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        probe->failed = true;
        break;
    default:
        break;
    }
}

struct LoopDeleter
{
    void operator()(pa_mainloop *loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter
{
    void operator()(pa_context *context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

} // namespace

Reading probe(const QString &server, std::chrono::milliseconds limit)
{
    Reading reading;
    const std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
    if (!loop) {
        return reading;
    }
    // Declared before the context so that it outlives the context's last callback.
    Probe state;
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tovask");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.tovask.Tovask");
    const std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new_with_proplist(pa_mainloop_get_api(loop.get()), "Tovask", properties));
    pa_proplist_free(properties);
    if (!context) {
        return reading;
    }
    pa_context_set_state_callback(context.get(), onState, &state);
    const std::string address = server.toStdString();
    if (pa_context_connect(context.get(), address.empty() ? nullptr : address.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        return reading;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool done = false;
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // One bounded wait at a time, so a server that stops answering cannot hold us.
        if (pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
            pa_mainloop_dispatch(loop.get()) < 0) {
            break;
        }
        done = state.failed || (state.ready && state.pending == 0);
    }
    if (!state.ready || state.pending != 0) {
        // Unfinished answers would be written into `state` after it is gone.
        return state.ready ? Reading{true, false, false} : reading;
    }
    reading.reachable = true;
    for (const Source &source : state.sources) {
        reading.capture = reading.capture || !source.monitor;
        reading.playback = reading.playback || (state.sinkFound && source.monitor && source.name == state.sinkMonitor);
    }
    return reading;
}

} // namespace SoundServer
