#include "bridge/childprocess.h"
#include "bridge/engine.h"
#include "bridge/json.h"
#include "bridge/voiceerror.h"
#include "fakehome.h"
#include "scopedenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <dirent.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Expected when a run fails without a usable message from the service, whether through a malformed
// reply, a bad exit status or a passed deadline.
const std::string unreachable = "Couldn’t reach Tovask. Check the local installation.";

class EngineTest : public ::testing::Test
{
protected:
    // The service is installed afresh for each test, so a test may remove it or change its
    // permissions.
    void SetUp() override { home.installService(); }

    // The error message a run fails with, or "" when it succeeds.
    static std::string failure(const std::vector<std::string> &arguments, const Engine::Limits &limits = {})
    {
        // Only VoiceError is turned into text; a launch failure is a std::system_error and passes
        // through. An empty result can also be a failure with an empty message, so the envelope
        // test, which has such a case, catches the error itself.
        try {
            Engine::internal::run(arguments, limits);
        } catch (const VoiceError &error) {
            return error.message();
        }
        return {};
    }

    FakeHome home;
};

// A successful reply nested `depth` levels in all: the envelope, "data", then lists.
std::string nested(std::size_t depth)
{
    // The envelope and "data" are the first two levels, so a depth of 5 gives three lists: [[[]]].
    // depth must be at least 2, or the unsigned subtraction wraps round.
    const std::size_t lists = depth - 2;
    return R"({"ok": true, "data": {"a": )" + std::string(lists, '[') + std::string(lists, ']') + "}}";
}

// One reply from the service and what the run must make of it. message counts only when data is
// absent.
struct Envelope
{
    const char *name;
    std::string stdout;
    int exit;
    std::optional<json> data; // expected "data", or absent when the run must fail
    std::string message;      // the failure's message
};

TEST_F(EngineTest, ReadsTheReplyEnvelope)
{
    // A reply counts as good only if it is a single JSON object with "ok" true, an object as
    // "data" and exit status 0. An error message that is text is passed on, even an empty one;
    // otherwise the general message stands in. The depth limit is tried at its last accepted
    // value, one beyond it, and at 90,000 levels, which must end as an ordinary failure rather
    // than exhaust the stack.
    const std::vector<Envelope> cases = {
        {"empty data", R"({"ok": true, "data": {}})", 0, json::object(), ""},
        {"data", R"({"ok": true, "data": {"a": [1, 2], "b": "x"}, "extra": 1})", 0, json{{"a", {1, 2}}, {"b", "x"}}, ""},
        {"no data", R"({"ok": true})", 0, std::nullopt, unreachable},
        {"data not an object", R"({"ok": true, "data": [1]})", 0, std::nullopt, unreachable},
        {"ok as text", R"({"ok": "true", "data": {}})", 0, std::nullopt, unreachable},
        {"error message", R"({"ok": false, "error": {"code": "X", "message": "Try again"}})", 0, std::nullopt,
         "Try again"},
        {"empty error message", R"({"ok": false, "error": {"message": ""}})", 0, std::nullopt, ""},
        {"error message not text", R"({"ok": false, "error": {"message": 5}})", 0, std::nullopt, unreachable},
        {"good reply, failed exit", R"({"ok": true, "data": {"a": 1}})", 1, std::nullopt, unreachable},
        {"error on failed exit", R"({"ok": false, "error": {"message": "Broken"}})", 3, std::nullopt, "Broken"},
        {"no output", "", 1, std::nullopt, unreachable},
        {"no output, exit 0", "", 0, std::nullopt, unreachable},
        {"empty object", "{}", 0, std::nullopt, unreachable},
        {"list", R"([{"ok": true, "data": {}}])", 0, std::nullopt, unreachable},
        {"not JSON", "Traceback (most recent call last)", 0, std::nullopt, unreachable},
        {"two documents", R"({"ok": true, "data": {}}{"ok": true, "data": {}})", 0, std::nullopt, unreachable},
        // A reader that stops at a NUL byte would take the first part for the whole reply.
        {"NUL, then more", std::string(R"({"ok": true, "data": {}})") + '\0' + "xyz", 0, std::nullopt, unreachable},
        {"nested to the limit", nested(Json::maximumDepth), 0, json::parse(nested(Json::maximumDepth))["data"], ""},
        {"nested past the limit", nested(Json::maximumDepth + 1), 0, std::nullopt, unreachable},
        {"nested 90,000 levels", nested(90'000), 0, std::nullopt, unreachable},
        {"nested too deeply in an error", R"({"ok": false, "error": {"message": "x", "deep": )" +
                                              std::string(90'000, '[') + std::string(90'000, ']') + "}}",
         1, std::nullopt, unreachable},
    };
    for (const Envelope &c : cases) {
        SCOPED_TRACE(c.name);
        home.scenario(json::array({{{"stdout", c.stdout}, {"exit", c.exit}}}));
        if (c.data) {
            EXPECT_EQ(Engine::run({"hotkey", "status"}), *c.data);
        } else {
            try {
                Engine::run({"hotkey", "status"});
                // Reached only if nothing was thrown. It records the failure and lets the
                // remaining cases run.
                ADD_FAILURE() << "the run succeeded";
            } catch (const VoiceError &error) {
                EXPECT_EQ(error.message(), c.message);
                EXPECT_STREQ(error.what(), c.message.c_str());
            }
        }
    }
}

TEST_F(EngineTest, StartsTheServiceInTheHomeFolderWithJsonFirst)
{
    json rule = FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", json::object()}});
    // Text on the error stream must not spoil a good reply.
    rule["stderr"] = "secret diagnostics";
    home.scenario(json::array({rule}));
    Engine::run({"hotkey", "status"});
    const auto calls = home.calls();
    // An assertion that stops the test, because calls[0] below needs an entry.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"], json({"--json", "hotkey", "status"}));
    EXPECT_EQ(calls[0]["cwd"], home.path().string());
    EXPECT_EQ(calls[0]["stdin"], "null");
    EXPECT_EQ(calls[0]["fds"], json::array()) << "descriptors leaked into the child";

    // A failing command's diagnostics never reach the user.
    home.scenario(json::array({{{"stdout", ""}, {"stderr", "secret diagnostics"}, {"exit", 1}}}));
    EXPECT_EQ(failure({"hotkey", "status"}), unreachable);
}

TEST_F(EngineTest, GivesTheServiceACleanedEnvironment)
{
    // Declared outside the block so that the recorded environment can still be checked after the
    // changed variables go out of scope.
    json env;
    home.scenario(json::array({FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", json::object()}})}));
    {
        const ScopedEnvironment set({{"TOVASK_DATA_DIR", "/elsewhere"},
                                     {"PYTHONHOME", "/py"},
                                     {"PYTHONPATH", "/pp"},
                                     {"TOVASK_SERVER", "http://x"},
                                     {"PATH", "/home/me/bin:/usr/bin"},
                                     {"TOVASK_PREBUILT_CAPTURE_ONLY", "0"},
                                     {"TOVASK_OTHER", "kept"},
                                     {"LANG", "de_DE.UTF-8"}});
        Engine::run({"hotkey", "status"});
        env = home.calls().at(0)["env"];
    }
    for (const char *removed : {"TOVASK_DATA_DIR", "PYTHONHOME", "PYTHONPATH", "TOVASK_SERVER"}) {
        EXPECT_FALSE(env.contains(removed)) << removed;
    }
    // The caller's PATH is replaced, not extended: /home/me/bin must be gone. In the same way the
    // "0" set above for the capture variable must arrive as "1", while variables such as LANG pass
    // through unchanged.
    EXPECT_EQ(env["PATH"], "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(env["TOVASK_PREBUILT_CAPTURE_ONLY"], "1");
    EXPECT_EQ(env["TOVASK_OTHER"], "kept");
    EXPECT_EQ(env["LANG"], "de_DE.UTF-8");
    EXPECT_EQ(env["HOME"], home.path().string());
}

TEST_F(EngineTest, FollowsEveryChangeOfTheApplicationsEnvironment)
{
    // Each run sees the environment as it is at that moment: changed, added, removed.
    const std::vector<std::pair<ScopedEnvironment::Values, std::optional<std::string>>> steps = {
        {{{"TOVASK_OTHER", "one"}}, "one"},
        {{{"TOVASK_OTHER", "two"}}, "two"},
        {{{"TOVASK_OTHER", std::nullopt}}, std::nullopt},
        {{{"TOVASK_OTHER", "one"}, {"TOVASK_ADDED", "x"}}, "one"},
        {{{"TOVASK_OTHER", "one"}}, "one"},
    };
    home.scenario(json::array({FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", json::object()}})}));
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        // Lives for one pass of the loop, so each step starts without the values of the step
        // before. The last step shows this: TOVASK_ADDED, set one step earlier, must be absent
        // again.
        const ScopedEnvironment set(steps[k].first);
        Engine::run({"hotkey", "status"});
        // There is one run per step and the scenario is set only once, so call k belongs to step
        // k.
        const json env = home.calls().at(k)["env"];
        EXPECT_EQ(env.contains("TOVASK_OTHER"), steps[k].second.has_value());
        if (steps[k].second) {
            EXPECT_EQ(env["TOVASK_OTHER"], *steps[k].second);
        }
        EXPECT_EQ(env.contains("TOVASK_ADDED"), steps[k].first.contains("TOVASK_ADDED"));
        EXPECT_EQ(env["HOME"], home.path().string());
    }
}

TEST_F(EngineTest, AcceptsOutputUpToTheCapAndNoMore)
{
    const std::string reply = R"({"ok": true, "data": {"size": "large"}})";
    // 8 × 1024 × 1024 bytes. Both runs use the default limits, so this has to agree with the
    // engine's default cap. The two rules differ by a single byte, to catch a comparison that is
    // off by one.
    const std::size_t cap = 8'388'608;
    home.scenario(json::array({{{"args", {"small"}}, {"stdout", reply}, {"pad", cap}},
                               {{"args", {"large"}}, {"stdout", reply}, {"pad", cap + 1}}}));
    EXPECT_EQ(Engine::run({"small"}), json({{"size", "large"}}));
    // Too much output has a message of its own, distinct from the general one.
    EXPECT_EQ(failure({"large"}), "Open the workspace to read this long session.");
}

TEST_F(EngineTest, ReportsALaunchFailureWithTheProgramAndTheSystemsText)
{
    // The expected messages show this path with "~" in place of the home folder.
    const std::filesystem::path service = home.path() / ".local" / "bin" / "tovask";
    struct Broken
    {
        const char *name;
        std::function<void()> arrange;
        std::string message;
        std::errc code;
    };
    // In this order: the second takes the program away altogether.
    const std::vector<Broken> cases = {
        {"not executable",
         [&] { std::filesystem::permissions(service, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write); },
         "~/.local/bin/tovask: Permission denied", std::errc::permission_denied},
        {"missing", [&] { std::filesystem::remove(service); }, "~/.local/bin/tovask: No such file or directory",
         std::errc::no_such_file_or_directory},
    };
    for (const Broken &broken : cases) {
        SCOPED_TRACE(broken.name);
        broken.arrange();
        try {
            Engine::run({"hotkey", "status"});
            ADD_FAILURE() << "the run succeeded";
        } catch (const std::system_error &error) {
            // A std::system_error made from a code and a text reads "text: system message", which
            // is where the colon comes from.
            EXPECT_EQ(error.what(), broken.message);
            // Error codes are equal only if their categories match too. make_error_code gives the
            // generic category, so the same number in the system category would fail here.
            EXPECT_EQ(error.code(), std::make_error_code(broken.code));
        }
    }
}

TEST_F(EngineTest, EndsARunThatOutlivesItsDeadline)
{
    struct Stuck
    {
        const char *name;
        json rule;
    };
    // The reply in each rule is a good one, so a run that waited for it would succeed and failure
    // would return an empty string. Only the deadline can give the expected message.
    const std::vector<Stuck> cases = {
        {"slow", {{"stdout", R"({"ok": true, "data": {}})"}, {"delay", 30}}},
        {"ignores SIGTERM", {{"stdout", R"({"ok": true, "data": {}})"}, {"delay", 30}, {"ignoreTerm", true}}},
        {"grandchild holds the pipe", {{"stdout", R"({"ok": true, "data": {}})"}, {"delay", 30}, {"grandchild", 30}}},
    };
    Engine::Limits limits;
    limits.deadline = 300ms;
    for (const Stuck &c : cases) {
        SCOPED_TRACE(c.name);
        home.scenario(json::array({c.rule}));
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(failure({"hotkey", "status"}, limits), unreachable);
        // Two grace periods on top of the 300 ms leave time to end a child that does not stop when
        // first asked.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, limits.deadline + 2 * ChildProcess::grace);
    }
}

TEST_F(EngineTest, ReturnsOnceTheServiceExitsThoughAGrandchildHoldsThePipe)
{
    home.scenario(json::array({{{"stdout", R"({"ok": true, "data": {"a": 1}})"}, {"grandchild", 30}}}));
    Engine::Limits limits;
    // The figures tell the outcomes apart. A reader that waited for the end of the pipe would be
    // held by the grandchild, which has 30 s, until the deadline at 10 s, and so miss the 5 s
    // bound below.
    limits.deadline = 10s;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Engine::internal::run({"hotkey", "status"}, limits), json({{"a", 1}}));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST(ChildProcessTest, DeadlineEndsAWriteTheChildNeverReads)
{
    // The shell only drains its input after a while; the sleep is kept off the pipe so that
    // the shell's end is the only reader.
    ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    launch.arguments = {"-c", "sleep 5 </dev/null; exec cat >/dev/null"};
    launch.directory = "/";
    launch.input = true;
    ChildProcess child(launch, 300ms);
    // Far more than a pipe holds.
    const std::string input(4 << 20, 'x');
    // The pipe fills up and the write blocks, since nothing reads for 5 s. At 300 ms the deadline
    // has to break it off and report false.
    EXPECT_FALSE(child.write(input)) << "the write outlived the deadline until the child read it";
    // Left alone, the shell would become cat, read to the end and exit with 0, so another status
    // shows that it was stopped first.
    EXPECT_NE(child.wait(), 0);
}

int openDescriptors()
{
    // The count includes "." and ".." and the descriptor opendir itself uses. These extras are the
    // same in each call, so only the difference between two counts has meaning.
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// True while a child of this process has ended but is not reaped yet, or still runs.
bool childrenRemain()
{
    siginfo_t info{};
    // With WNOHANG the call returns 0 at once even if the children are still running, and fails
    // when there are none. WNOWAIT leaves an ended child to be reaped by its owner, so asking does
    // not hide a leak.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST_F(EngineTest, LeavesNoDescriptorsOrChildrenBehind)
{
    // 70,000 bytes is far over the cap of 1000 set below, and more than the 65,536 a Linux pipe
    // holds by default, so the child cannot hand over all its output before someone reads.
    home.scenario(json::array({{{"args", {"ok"}}, {"stdout", R"({"ok": true, "data": {}})"}},
                               {{"args", {"huge"}}, {"stdout", "{}"}, {"pad", 70'000}, {"delay", 0.05}}}));
    Engine::Limits small;
    small.cap = 1000;
    // A first run before counting, so that anything opened once and kept is already part of the
    // baseline.
    Engine::run({"ok"});
    const int before = openDescriptors();
    for (int i = 0; i < 200; ++i) {
        // Every fourth run breaks the cap: 50 failures among 150 successes, so a leak on either
        // path would add up.
        if (i % 4 == 0) {
            EXPECT_EQ(failure({"huge"}, small), "Open the workspace to read this long session.");
        } else {
            Engine::run({"ok"});
        }
    }
    EXPECT_EQ(openDescriptors(), before);
    // Descriptors must be back at once, but ended children get up to two grace periods to be
    // reaped.
    const auto deadline = std::chrono::steady_clock::now() + 2 * ChildProcess::grace;
    while (childrenRemain() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(childrenRemain()) << "a child was left unreaped";
    // Covers the calls of the loop too: a descriptor left open by one run would show up in a child
    // started later.
    for (const json &call : home.calls()) {
        EXPECT_EQ(call["fds"], json::array());
    }
}

} // namespace
