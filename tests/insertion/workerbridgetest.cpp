#include "bridge/voiceerror.h"
#include "eventloop.h"
#include "fakehome.h"
#include "insertion/recall.h"
#include "scopedenvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const std::string module = "tovask.dictation_words";
const std::string readyLine = "{\"event\": \"ready\"}\n";
const std::string notReady = "Focus an editable field with no selection, or use Copy last.";
const std::string tooLong = "Review the saved session.";
const std::string failed = "Check Vocabulary and the saved session.";

struct Outcome
{
    std::optional<std::string> output; // set when the run returned
    std::string message;               // a VoiceError's message
    bool platformError = false;        // a std::system_error
};

// Runs one worker off the main thread, as the application does.
Outcome invokeOffMain(std::string input, std::function<bool()> ready, Recall::internal::Limits limits = {},
                  std::vector<std::string> parameters = {})
{
    Outcome run;
    EXPECT_TRUE(runOffMain(
        [&] {
            try {
                run.output = Recall::internal::invoke("dictation_words", parameters, input, ready, limits);
            } catch (const VoiceError &error) {
                run.message = error.message();
            } catch (const std::system_error &) {
                run.platformError = true;
            } catch (...) {
                run.message = "unexpected error";
            }
        },
        40s));
    return run;
}

class WorkerBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.installService();
        home.installWorker();
    }
    void rule(const json &value) const { home.workers({{module, value}}); }

    FakeHome home;
};

struct Case
{
    const char *name;
    json rule;
    bool handshake;
    std::optional<std::string> output; // expected result, or absent when the run fails
    std::string message;
};

TEST_F(WorkerBridgeTest, FollowsTheExchange)
{
    const std::string input = "some text";
    const std::vector<Case> cases = {
        {"exactly the cap", {{"pad", 200000}}, false, std::string(200000, 'x'), ""},
        {"one byte over the cap", {{"pad", 200001}}, false, std::nullopt, tooLong},
        {"empty output", json::object(), false, std::string(), ""},
        {"failed exit", {{"stdout", "partial"}, {"exit", 1}}, false, std::nullopt, failed},
        {"output after the handshake", {{"ready", readyLine}, {"echo", true}}, true, input, ""},
        {"ready with other members", {{"ready", "{\"event\":\"ready\",\"v\":2}\n"}, {"stdout", "ok"}}, true,
         std::string("ok"), ""},
        {"ready line and two more in one read", {{"ready", readyLine + "{\"a\":1}\n{\"b\":2}\n"}, {"echo", true}},
         true, std::nullopt, notReady},
        {"ready without its line feed", {{"ready", "{\"event\":\"ready\"}"}, {"echo", true}}, true, std::nullopt,
         notReady},
        {"event in another case", {{"ready", "{\"event\":\"Ready\"}\n"}, {"echo", true}}, true, std::nullopt,
         notReady},
        {"event not text", {{"ready", "{\"event\":true}\n"}, {"echo", true}}, true, std::nullopt, notReady},
        {"ready line is a list", {{"ready", "[\"ready\"]\n"}, {"echo", true}}, true, std::nullopt, notReady},
        {"nothing before the end", {{"read", false}}, true, std::nullopt, notReady},
        {"no handshake asked, ready printed anyway", {{"ready", readyLine}, {"echo", true}}, false,
         readyLine + input, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rule(c.rule);
        const Outcome run = invokeOffMain(input, c.handshake ? std::function<bool()>([] { return true; }) : nullptr);
        EXPECT_FALSE(run.platformError);
        if (c.output) {
            ASSERT_TRUE(run.output.has_value()) << run.message;
            EXPECT_EQ(run.output->size(), c.output->size());
            EXPECT_EQ(*run.output, *c.output);
        } else {
            EXPECT_FALSE(run.output.has_value());
            EXPECT_EQ(run.message, c.message);
        }
    }
}

// The check asks the accessibility layer, which may be slow: it runs on the worker's own
// thread, never holding the main one.
TEST_F(WorkerBridgeTest, ReadyCheckRunsOffTheMainThreadAndCanRefuse)
{
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree ? "agreed" : "refused");
        FakeHome fresh;
        fresh.installService();
        fresh.installWorker();
        // Ignoring SIGTERM lets the worker log what it read before it ends on its own.
        fresh.workers({{module, {{"ready", readyLine}, {"echo", true}, {"ignoreTerm", true}}}});
        bool onMain = false;
        int asked = 0;
        const Outcome run = invokeOffMain("payload", [&] {
            ++asked;
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            return agree;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(onMain);
        ASSERT_TRUE(waitUntil([&] { return fresh.workerCalls().size() == 1; }));
        if (agree) {
            EXPECT_EQ(run.output, std::optional<std::string>("payload"));
            EXPECT_EQ(fresh.workerCalls()[0]["input"], "payload");
        } else {
            EXPECT_EQ(run.message, notReady);
            EXPECT_EQ(fresh.workerCalls()[0]["input"], "") << "input written after a refusal";
        }
    }
}

TEST_F(WorkerBridgeTest, HangingWorkerEndsAtTheDeadline)
{
    const Recall::internal::Limits limits{600ms};
    struct Hang
    {
        const char *name;
        json rule;
        std::string message;
        bool handshake = true;
        std::size_t input = 1;
    };
    // More than a pipe holds, so writing it waits for a worker that does not read.
    const std::size_t large = 1 << 20;
    const std::vector<Hang> cases = {
        {"before the handshake", {{"before", 30}, {"ready", readyLine}}, notReady},
        {"after the handshake", {{"ready", readyLine}, {"after", 30}}, failed},
        {"after the handshake, ignoring SIGTERM", {{"ready", readyLine}, {"after", 30}, {"ignoreTerm", true}}, failed},
        // The deadline ends the worker while the input is being written; the write must not
        // wait the 20 s until the worker reads.
        {"before reading a large input", {{"before", 20}}, failed, false, large},
        {"before reading a large input, ignoring SIGTERM", {{"before", 20}, {"ignoreTerm", true}}, failed, false, large},
    };
    for (const Hang &c : cases) {
        SCOPED_TRACE(c.name);
        rule(c.rule);
        const Outcome run = invokeOffMain(std::string(c.input, 'x'),
                                          c.handshake ? std::function<bool()>([] { return true; }) : nullptr, limits);
        EXPECT_FALSE(run.output.has_value());
        EXPECT_EQ(run.message, c.message);
        EXPECT_FALSE(run.platformError);
    }
}

// A worker that ends without reading its input has refused it, whether or not the input
// still fitted into the pipe before it left: the run ends as the worker's exit says, never
// with the write's "Broken pipe". Repeated, since which of the two happens is a race.
TEST_F(WorkerBridgeTest, AWorkerThatLeavesWithoutReadingEndsAsItsExitSays)
{
    struct Refusal
    {
        const char *name;
        bool handshake;
        std::size_t input;
    };
    // A large input is still being written when the worker leaves; a small one may or may not be.
    const std::size_t large = 1 << 20;
    const std::vector<Refusal> cases = {
        {"after the handshake", true, 64},
        {"after the handshake, more than a pipe holds", true, large},
        {"without a handshake, more than a pipe holds", false, large},
    };
    constexpr int rounds = 20;
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        rule({{"ready", readyLine}, {"read", false}, {"exit", 1}});
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            const Outcome run = invokeOffMain(std::string(c.input, 'x'),
                                              c.handshake ? std::function<bool()>([] { return true; }) : nullptr);
            EXPECT_FALSE(run.platformError) << "the failed write reached the caller";
            EXPECT_FALSE(run.output.has_value());
            EXPECT_EQ(run.message, failed);
        }
    }
}

TEST_F(WorkerBridgeTest, StartsTheInterpreterBesideTheServiceWithAFixedEnvironmentAndTheDesktopSession)
{
    const std::vector<std::string> session = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY",
                                              "DBUS_SESSION_BUS_ADDRESS"};
    const json fixed = {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "en_US.UTF-8"}};
    // Never passed on, whatever they hold.
    const ScopedEnvironment others({{"PYTHONPATH", "/elsewhere"},
                            {"TOVASK_SERVER", "http://example.invalid"},
                            {"AT_SPI_BUS_ADDRESS", "unix:path=/tmp/elsewhere"},
                            {"XDG_SESSION_TYPE", "x11"},
                            {"LC_ALL", "C"}});
    // Each session variable alone, none of them, and all of them; the environment is
    // derived again between runs because the process environment changes.
    std::vector<std::vector<std::string>> cases = {{}};
    for (const std::string &name : session) {
        cases.push_back({name});
    }
    cases.push_back(session);
    cases.push_back({});
    rule({{"echo", true}});
    for (std::size_t k = 0; k < cases.size(); ++k) {
        ScopedEnvironment::Values values;
        json expected = fixed;
        for (const std::string &name : session) {
            values[name] = std::nullopt;
        }
        for (const std::string &name : cases[k]) {
            values[name] = name == "DISPLAY" ? ":7" : "/value/of/" + name;
            expected[name] = *values[name];
        }
        SCOPED_TRACE(expected.dump());
        const ScopedEnvironment set(values);
        const Outcome run = invokeOffMain("a\nb", nullptr, {}, {"macos-accessibility", "second"});
        ASSERT_EQ(run.output, std::optional<std::string>("a\nb")) << run.message;

        const auto calls = home.workerCalls();
        ASSERT_EQ(calls.size(), k + 1);
        EXPECT_EQ(calls[k]["args"],
                  json::array({"-I", "-B", "-m", "tovask.dictation_words", "macos-accessibility", "second"}));
        EXPECT_EQ(calls[k]["env"], expected);
        EXPECT_EQ(calls[k]["cwd"], home.path().string());
        EXPECT_EQ(calls[k]["input"], "a\nb");
    }
}

TEST_F(WorkerBridgeTest, MissingInterpreterIsTheLaunchError)
{
    std::filesystem::remove(home.serviceFolder() / "python");
    rule(json::object());
    const Outcome run = invokeOffMain("x", nullptr);
    EXPECT_TRUE(run.platformError);
    EXPECT_FALSE(run.output.has_value());
}

TEST_F(WorkerBridgeTest, RefusesAReadyCheckFromTheMainThread)
{
    rule({{"ready", readyLine}});
    // Waiting for the main thread from the main thread would never end.
    EXPECT_THROW(Recall::internal::invoke("dictation_words", {}, "x", [] { return true; }), std::logic_error);
}

} // namespace
