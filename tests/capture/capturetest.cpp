#include "child.h"
#include "pulseserver.h"

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = PulseServer::Kind;

constexpr double rate = 16000;
constexpr std::size_t bytesPerSecond = 16000 * sizeof(float);
constexpr const char *noOutput = "No display is available for system audio capture\n";
// One channel, so that the level heard is the level played whatever the server's mixing.
constexpr const char *mono = " channels=1 channel_map=mono";

std::vector<float> samplesOf(const std::string &bytes)
{
    std::vector<float> samples(bytes.size() / sizeof(float));
    // The stream is little-endian float32, which is this machine's own layout.
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Whether `text` is exactly one line that starts with `prefix` and says something after it.
bool oneLine(const std::string &text, const std::string &prefix)
{
    return text.starts_with(prefix) && text.size() > prefix.size() + 1 && text.back() == '\n' &&
           text.find('\n') == text.size() - 1;
}

// A sine at half scale, as raw float32 at 48 kHz, so that the server has to convert it
// to what the helper asks for.
std::string writeTone(const std::filesystem::path &folder, double frequency, double seconds)
{
    const std::filesystem::path file = folder / ("tone-" + std::to_string(static_cast<int>(frequency)) + ".f32");
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < static_cast<int>(48000 * seconds); ++i) {
        const float sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * i / 48000));
        out.write(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    return file.string();
}

// A stretch of the stream where something sounds: its length, and its level and pitch
// away from its edges.
struct Burst
{
    double seconds = 0;
    double rms = 0;
    double pitch = 0;
};

// Splits the stream into the bursts heard, in order; silences shorter than 50 ms do
// not split one.
std::vector<Burst> burstsOf(const std::vector<float> &samples)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= 0.05f) {
            continue;
        }
        if (spans.empty() || i - spans.back().second > static_cast<std::size_t>(0.05 * rate)) {
            spans.emplace_back(i, i);
        }
        spans.back().second = i;
    }
    std::vector<Burst> bursts;
    for (const auto &[first, last] : spans) {
        Burst burst;
        burst.seconds = static_cast<double>(last - first + 1) / rate;
        const std::size_t edge = static_cast<std::size_t>(0.2 * rate);
        if (last - first > 3 * edge) {
            double power = 0;
            int rising = 0;
            for (std::size_t i = first + edge; i < last - edge; ++i) {
                power += static_cast<double>(samples[i]) * samples[i];
                rising += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
            }
            const double length = static_cast<double>(last - 2 * edge - first) / rate;
            burst.rms = std::sqrt(power / (length * rate));
            burst.pitch = rising / length;
        }
        bursts.push_back(burst);
    }
    return bursts;
}

void expectTone(const Burst &burst, double frequency, double seconds)
{
    EXPECT_NEAR(burst.seconds, seconds, 0.1);
    EXPECT_NEAR(burst.rms, 0.5 / std::numbers::sqrt2, 0.05);
    EXPECT_NEAR(burst.pitch, frequency, 5);
}

const char *nameOf(Kind kind)
{
    return kind == Kind::pulseaudio ? "PulseAudio" : "PipeWire";
}

std::string kindName(const testing::TestParamInfo<Kind> &info)
{
    return nameOf(info.param);
}

} // namespace

// How the test runner names a case's server.
void PrintTo(PulseServer::Kind kind, std::ostream *out)
{
    *out << nameOf(kind);
}

namespace {

// Each test brings its own server, as the cases need different sound devices; every
// case runs against PulseAudio and against PipeWire's pulse server.
class CaptureTest : public testing::TestWithParam<Kind>
{
protected:
    // Starts a server with `modules`; skips the test when the server is not installed.
    bool serve(const std::vector<std::string> &modules)
    {
        m_server = PulseServer::start(modules, GetParam());
        return m_server != nullptr;
    }

    // A capture source that is not a monitor: what a microphone looks like to the helper.
    std::string microphone() const
    {
        return GetParam() == Kind::pulseaudio
                   ? "module-null-source source_name=microphone"
                   : "module-null-sink media.class=Audio/Source/Virtual sink_name=microphone channel_map=mono";
    }

    std::unique_ptr<Child> capture(const std::vector<std::string> &environment) const
    {
        return std::make_unique<Child>(std::vector<std::string>{TOVASK_CAPTURE}, environment);
    }

    // Starts the helper on the server and waits for its first samples.
    void startCapture()
    {
        m_helper = capture(m_server->environment());
        // An idle null sink can take a couple of seconds to render its first block.
        m_helper->readOutput(sizeof(float), 15s);
        EXPECT_FALSE(m_helper->output().empty()) << m_helper->error();
    }

    // Reads the helper's output until `done` (asked once per round), so that the helper
    // never waits on a full pipe.
    void readUntil(const std::function<bool()> &done)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        bool ended = false;
        while (!(ended = done()) && std::chrono::steady_clock::now() < end) {
            m_helper->readOutput(m_helper->output().size() + 1, 20ms);
        }
        ASSERT_TRUE(ended) << m_helper->error();
    }

    // Plays `file` on `sink` to its end, then reads what the helper has still to give.
    void play(const std::string &file, const std::string &sink)
    {
        Child player({"pacat", "--playback", "--raw", "--format=float32le", "--rate=48000", "--channels=1",
                      "--device=" + sink, file},
                     m_server->environment());
        std::optional<int> played;
        readUntil([&] { return (played = player.wait(0ms)).has_value(); });
        ASSERT_EQ(played, 0) << player.error();
        const std::size_t tail = m_helper->output().size() + bytesPerSecond / 2;
        readUntil([&] { return m_helper->output().size() >= tail; });
    }

    // Waits until the helper's stream records from `source`.
    void recordingFrom(const std::string &source)
    {
        readUntil([&] {
            std::istringstream sources(m_server->tool({"pactl", "list", "short", "sources"}));
            std::string index;
            for (std::string line; std::getline(sources, line);) {
                std::istringstream fields(line);
                std::string number;
                std::string name;
                if (fields >> number >> name && name == source) {
                    index = number;
                }
            }
            std::istringstream outputs(m_server->tool({"pactl", "list", "short", "source-outputs"}));
            for (std::string line; std::getline(outputs, line);) {
                std::istringstream fields(line);
                std::string number;
                std::string from;
                if (fields >> number >> from && from == index) {
                    return true;
                }
            }
            return false;
        });
    }

    std::unique_ptr<PulseServer> m_server;
    std::unique_ptr<Child> m_helper;
};

#define SERVE_OR_SKIP(modules)                                                                               \
    if (!serve(modules)) {                                                                                   \
        GTEST_SKIP() << "the sound server is not installed";                                                 \
    }

TEST_P(CaptureTest, RecordsWhatIsPlayedAt16kHzMono)
{
    SERVE_OR_SKIP({std::string("module-null-sink sink_name=speakers") + mono});
    const std::string tone = writeTone(m_server->folder(), 440, 2);
    startCapture();
    play(tone, "speakers");
    m_helper->signal(SIGTERM);
    ASSERT_EQ(m_helper->wait(10s), -SIGTERM);
    EXPECT_EQ(m_helper->error(), "");

    ASSERT_EQ(m_helper->output().size() % sizeof(float), 0u);
    const std::vector<Burst> bursts = burstsOf(samplesOf(m_helper->output()));
    ASSERT_EQ(bursts.size(), 1u) << "the tone never arrived, or not in one piece";
    // The tone's length in samples gives the stream's rate.
    expectTone(bursts[0], 440, 2);
}

TEST_P(CaptureTest, FollowsTheDefaultSinkToTheOutputChosen)
{
    SERVE_OR_SKIP((std::vector<std::string>{std::string("module-null-sink sink_name=speakers") + mono,
                                            std::string("module-null-sink sink_name=headphones") + mono}));
    m_server->setDefaultSink("speakers");
    const std::string first = writeTone(m_server->folder(), 440, 1);
    const std::string second = writeTone(m_server->folder(), 660, 1);
    const std::string left = writeTone(m_server->folder(), 880, 1);
    startCapture();
    play(first, "speakers");
    m_server->setDefaultSink("headphones");
    recordingFrom("headphones.monitor");
    play(second, "headphones");
    // The output left behind is no longer heard.
    play(left, "speakers");
    EXPECT_EQ(m_helper->wait(0ms), std::nullopt);
    EXPECT_EQ(m_helper->error(), "");

    ASSERT_EQ(m_helper->output().size() % sizeof(float), 0u);
    const std::vector<Burst> bursts = burstsOf(samplesOf(m_helper->output()));
    ASSERT_EQ(bursts.size(), 2u);
    expectTone(bursts[0], 440, 1);
    expectTone(bursts[1], 660, 1);
}

TEST_P(CaptureTest, GoesOnWhenTheRecordedSinkGoesAwayAndEndsWithTheLast)
{
    SERVE_OR_SKIP({});
    const std::string speakers = m_server->load(std::string("module-null-sink sink_name=speakers") + mono);
    const std::string headphones = m_server->load(std::string("module-null-sink sink_name=headphones") + mono);
    m_server->setDefaultSink("speakers");
    const std::string tone = writeTone(m_server->folder(), 660, 1);
    startCapture();
    m_server->tool({"pactl", "unload-module", speakers});
    recordingFrom("headphones.monitor");
    play(tone, "headphones");
    EXPECT_EQ(m_helper->wait(0ms), std::nullopt);
    EXPECT_EQ(m_helper->error(), "");
    const std::vector<Burst> bursts = burstsOf(samplesOf(m_helper->output()));
    ASSERT_EQ(bursts.size(), 1u);
    expectTone(bursts[0], 660, 1);

    m_server->tool({"pactl", "unload-module", headphones});
    std::optional<int> status;
    readUntil([&] { return (status = m_helper->wait(0ms)).has_value(); });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(oneLine(m_helper->error(), "Capture stopped: ")) << m_helper->error();
    EXPECT_EQ(m_helper->output().size() % sizeof(float), 0u);
}

TEST_P(CaptureTest, WithoutAnOutputDeviceEndsWithStatusTwo)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> modules;
        bool unloadSink;
    };
    const std::vector<Case> cases{
        {"no sink at all", {}, false},
        {"only the dummy output", {"module-null-sink sink_name=auto_null"}, false},
        {"the only sink was removed", {"module-null-sink sink_name=speakers"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SERVE_OR_SKIP(c.modules);
        if (c.unloadSink) {
            m_server->tool({"pactl", "unload-module", "module-null-sink"});
        }
        std::unique_ptr<Child> helper = capture(m_server->environment());
        ASSERT_EQ(helper->wait(30s), 2);
        EXPECT_EQ(helper->error(), noOutput);
        EXPECT_EQ(helper->output(), "");
        m_server.reset();
    }
}

TEST_P(CaptureTest, LosingTheSourceWhileCapturingEndsWithStatusOne)
{
    enum class Loss
    {
        serverKilled,
        sinkRemoved,
    };
    for (const Loss loss : {Loss::serverKilled, Loss::sinkRemoved}) {
        SCOPED_TRACE(loss == Loss::serverKilled ? "server killed" : "sink removed");
        // The microphone stands in for a source the stream could be moved to.
        SERVE_OR_SKIP({});
        m_server->load(microphone());
        const std::string speakers = m_server->load("module-null-sink sink_name=speakers");
        startCapture();
        if (loss == Loss::serverKilled) {
            m_server->kill();
        } else {
            // The helper must stop rather than follow the server to some other source.
            m_server->tool({"pactl", "unload-module", speakers});
        }
        std::optional<int> status;
        readUntil([&] { return (status = m_helper->wait(0ms)).has_value(); });
        ASSERT_EQ(status, 1);
        EXPECT_TRUE(oneLine(m_helper->error(), "Capture stopped: ")) << m_helper->error();
        EXPECT_EQ(m_helper->output().size() % sizeof(float), 0u);
        m_server.reset();
    }
}

TEST_P(CaptureTest, ReaderGoingAwayEndsWithStatusZeroAndNoMessage)
{
    SERVE_OR_SKIP({"module-null-sink sink_name=speakers"});
    startCapture();
    m_helper->closeOutput();
    ASSERT_EQ(m_helper->wait(30s), 0);
    EXPECT_EQ(m_helper->error(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureTest, testing::Values(Kind::pulseaudio, Kind::pipewire), kindName);

TEST(CaptureStartTest, WithoutAServerFailsWithTheServersError)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tovask-silent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    Child helper({TOVASK_CAPTURE}, environmentWithoutServer(folder));
    const std::optional<int> status = helper.wait(30s);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(status, 1);
    EXPECT_TRUE(oneLine(helper.error(), "ScreenCaptureKit: ")) << helper.error();
    EXPECT_EQ(helper.output(), "");
}

} // namespace
