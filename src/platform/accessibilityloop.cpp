#include "accessibilityloop.h"

namespace {

constexpr std::chrono::milliseconds stopWait{500};

gboolean runTask(gpointer data)
{
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_REMOVE;
}

void dropTask(gpointer data)
{
    delete static_cast<std::function<void()> *>(data);
}

} // namespace

AccessibilityLoop::AccessibilityLoop()
    : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context, FALSE))
{
    m_thread = std::thread([this, ending = m_ending] {
        run();
        const std::lock_guard lock(ending->mutex);
        ending->finished = true;
        ending->done.notify_all();
    });
    m_id = m_thread.get_id();
}

AccessibilityLoop::~AccessibilityLoop()
{
    g_main_loop_quit(m_loop);
    g_main_context_wakeup(m_context);
    bool finished = false;
    {
        std::unique_lock lock(m_ending->mutex);
        finished = m_ending->done.wait_for(lock, stopWait, [this] { return m_ending->finished; });
    }
    if (finished) {
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    } else {
        // Its loop and context stay with it: the thread may still use them.
        m_thread.detach();
    }
}

void AccessibilityLoop::post(std::function<void()> task)
{
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &runTask, new std::function<void()>(std::move(task)), &dropTask);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void AccessibilityLoop::run()
{
    g_main_context_push_thread_default(m_context);
    g_main_loop_run(m_loop);
    g_main_context_pop_thread_default(m_context);
}
