#include "child.h"
#include "pulseserver.h"

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace std::chrono_literals;

constexpr double rate = 16000;
constexpr std::size_t bytesPerSecond = 16000 * sizeof(float);
constexpr const char *noOutput = "No display is available for system audio capture\n";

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

// Each test brings its own server, as the cases need different sound devices.
class CaptureTest : public testing::Test
{
protected:
    // Starts a server with `modules`; skips the test when pulseaudio is not installed.
    bool serve(const std::vector<std::string> &modules)
    {
        m_server = PulseServer::start(modules);
        return m_server != nullptr;
    }

    std::unique_ptr<Child> capture(const std::vector<std::string> &environment) const
    {
        return std::make_unique<Child>(std::vector<std::string>{TOVASK_CAPTURE}, environment);
    }

    // Starts the helper on the server and waits for its first samples.
    std::unique_ptr<Child> capturing()
    {
        std::unique_ptr<Child> helper = capture(m_server->environment());
        // An idle null sink can take a couple of seconds to render its first block.
        helper->readOutput(sizeof(float), 15s);
        EXPECT_FALSE(helper->output().empty()) << helper->error();
        return helper;
    }

    std::unique_ptr<PulseServer> m_server;
};

#define SERVE_OR_SKIP(modules)                                                                               \
    if (!serve(modules)) {                                                                                   \
        GTEST_SKIP() << "pulseaudio is not installed";                                                       \
    }

TEST_F(CaptureTest, RecordsWhatIsPlayedAt16kHzMono)
{
    SERVE_OR_SKIP({"module-null-sink sink_name=speakers"});
    if (!installed("pacat")) {
        GTEST_SKIP() << "pacat is not installed";
    }
    // Two seconds of a 440 Hz tone at half scale, played at 48 kHz so the server has to
    // convert it to what the helper asks for.
    constexpr double tone = 440;
    constexpr double seconds = 2;
    const std::filesystem::path file = m_server->folder() / "tone.f32";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < static_cast<int>(48000 * seconds); ++i) {
            const float sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * tone * i / 48000));
            out.write(reinterpret_cast<const char *>(&sample), sizeof sample);
        }
    }

    std::unique_ptr<Child> helper = capturing();
    Child player({"pacat", "--playback", "--raw", "--format=float32le", "--rate=48000", "--channels=1",
                  "--device=speakers", file.string()},
                 m_server->environment());
    // Keep reading while it plays, so the helper never waits on a full pipe.
    std::optional<int> played;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!(played = player.wait(0ms)) && std::chrono::steady_clock::now() < end) {
        helper->readOutput(helper->output().size() + 1, 50ms);
    }
    ASSERT_EQ(played, 0) << player.error();
    helper->readOutput(helper->output().size() + bytesPerSecond, 15s);
    helper->signal(SIGTERM);
    ASSERT_EQ(helper->wait(10s), -SIGTERM);
    EXPECT_EQ(helper->error(), "");

    const std::string &bytes = helper->output();
    ASSERT_EQ(bytes.size() % sizeof(float), 0u);
    const std::vector<float> samples = samplesOf(bytes);
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.05f) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "the tone never arrived";
    // The tone's length in samples gives the stream's rate.
    const double heard = static_cast<double>(last - first + 1) / rate;
    EXPECT_NEAR(heard, seconds, 0.1);

    // Level and pitch over the middle second, away from the edges of the tone.
    const std::size_t from = first + static_cast<std::size_t>(0.5 * rate);
    const std::size_t to = from + static_cast<std::size_t>(rate);
    ASSERT_LT(to, last);
    double power = 0;
    int rising = 0;
    for (std::size_t i = from; i < to; ++i) {
        power += static_cast<double>(samples[i]) * samples[i];
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++rising;
        }
    }
    EXPECT_NEAR(std::sqrt(power / rate), 0.5 / std::numbers::sqrt2, 0.05);
    EXPECT_NEAR(rising, tone, 5);
}

TEST_F(CaptureTest, WithoutAServerFailsWithTheServersError)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tovask-silent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    std::unique_ptr<Child> helper = capture(environmentWithoutServer(folder));
    const std::optional<int> status = helper->wait(30s);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(status, 1);
    EXPECT_TRUE(oneLine(helper->error(), "ScreenCaptureKit: ")) << helper->error();
    EXPECT_EQ(helper->output(), "");
}

TEST_F(CaptureTest, WithoutAnOutputDeviceEndsWithStatusTwo)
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

TEST_F(CaptureTest, LosingTheSourceWhileCapturingEndsWithStatusOne)
{
    enum class Loss
    {
        serverKilled,
        sinkRemoved,
    };
    for (const Loss loss : {Loss::serverKilled, Loss::sinkRemoved}) {
        SCOPED_TRACE(loss == Loss::serverKilled ? "server killed" : "sink removed");
        // The null source stands in for a microphone the stream could be moved to.
        SERVE_OR_SKIP((std::vector<std::string>{"module-null-sink sink_name=speakers",
                                                "module-null-source source_name=microphone"}));
        std::unique_ptr<Child> helper = capturing();
        if (loss == Loss::serverKilled) {
            m_server->kill();
        } else {
            // The helper must stop rather than follow the server to some other source.
            m_server->tool({"pactl", "unload-module", "module-null-sink"});
        }
        ASSERT_EQ(helper->wait(30s), 1);
        EXPECT_TRUE(oneLine(helper->error(), "Capture stopped: ")) << helper->error();
        EXPECT_EQ(helper->output().size() % sizeof(float), 0u);
        m_server.reset();
    }
}

TEST_F(CaptureTest, ReaderGoingAwayEndsWithStatusZeroAndNoMessage)
{
    SERVE_OR_SKIP({"module-null-sink sink_name=speakers"});
    std::unique_ptr<Child> helper = capturing();
    helper->closeOutput();
    ASSERT_EQ(helper->wait(30s), 0);
    EXPECT_EQ(helper->error(), "");
}

} // namespace
