// One iCalendar text as the calendar reader takes it, over one day as the meeting
// suggestions ask for. As the picker may, a read still under way after a second is asked
// to stop, and must then end within the fuzzer's timeout; one that never ends, stopped
// or not, is a finding.
#include "platform/icscalendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Asks the read under way to stop once it has run for longer than `patience`.
class Watchdog final
{
public:
    std::stop_token begin()
    {
        const std::lock_guard lock(m_mutex);
        m_source = std::stop_source();
        m_started = std::chrono::steady_clock::now();
        m_running = true;
        return m_source.get_token();
    }
    void end()
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
    }

private:
    void watch(const std::stop_token &quit)
    {
        std::unique_lock lock(m_mutex);
        while (!quit.stop_requested()) {
            m_wake.wait_for(lock, 50ms);
            if (m_running && std::chrono::steady_clock::now() - m_started > patience) {
                m_source.request_stop();
            }
        }
    }

    static constexpr auto patience = 1s;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::stop_source m_source;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    std::jthread m_thread{[this](const std::stop_token &quit) { watch(quit); }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QDateTime from(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc());
    static const QDateTime to = from.addDays(1);
    static Watchdog watchdog;
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::stop_token stop = watchdog.begin();
    try {
        IcsCalendar::parse(text, from, to, QStringLiteral("fuzz.ics"), stop);
    } catch (const std::exception &) {
    }
    watchdog.end();
    return 0;
}
