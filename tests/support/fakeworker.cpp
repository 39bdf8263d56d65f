// Stand-in for the service's own interpreter in tests, installed as `python` beside the
// fake service (<home>/opt/tovask/bin/python) and run as `python -I -B -m <module> …`.
//
// It reads <home>/.fake-tovask/workers.json, an object from module name (the argument
// after "-m") to a rule, appends one JSON line per run to
// <home>/.fake-tovask/worker-calls.jsonl (arguments, environment, working folder, the
// input it read) and then acts on the rule, in this order:
//
// {"before": seconds to sleep first, "ignoreTerm": bool,
//  "ready": text written in one piece before reading,
//  "read": bool (default true: read standard input to its end),
//  "type": bool: types the payload's "text" into the focused window, finding the
//          display, as a real worker does, only in the environment it was given: on a
//          Wayland display through the compositor's virtual keyboard (wtype), else
//          through the X server's XTest extension (xdotool),
//  "after": seconds to sleep after reading,
//  "echo": bool (write the input back), "stdout": text, "hex": bytes in hexadecimal
//  (for output that is not UTF-8), "pad": total bytes of stdout,
//  "confirm": bool (append the insertion reply counting the payload's code points),
//  "exit": status}
#include "fakeprogram.h"

#include "bridge/spawnsupport.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string readAll()
{
    std::string input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            return input;
        }
        input.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t codePoints(const std::string &text)
{
    std::size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Types `text` into whatever has the keyboard focus, as a user would; returns whether
// the typing program succeeded. Nothing but this program's own environment tells it the
// display.
bool typeText(const std::string &text)
{
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    std::vector<std::string> argv = wayland && *wayland
                                        ? std::vector<std::string>{"wtype", "-d", "1", "--", text}
                                        : std::vector<std::string>{"xdotool", "type", "--delay", "1", "--", text};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, SpawnSupport::pointers(argv).data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path state = FakeProgram::home() / ".fake-tovask";
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string module;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-m") {
            module = args[i + 1];
        }
    }
    const json rules = FakeProgram::readJson(state / "workers.json", json::object());
    const json rule = rules.is_object() && rules.contains(module) ? rules[module] : json::object();

    if (rule.value("ignoreTerm", false)) {
        std::signal(SIGTERM, SIG_IGN);
    }
    FakeProgram::sleepFor(rule.value("before", 0.0));
    if (rule.contains("ready")) {
        FakeProgram::writeAll(STDOUT_FILENO, rule["ready"].get<std::string>());
    }
    const std::string input = rule.value("read", true) ? readAll() : std::string();

    {
        std::ofstream log(state / "worker-calls.jsonl", std::ios::app);
        log << json{{"args", args}, {"env", FakeProgram::environment()}, {"cwd", fs::current_path().string()}, {"input", input}}
                   .dump(-1, ' ', false, json::error_handler_t::replace)
            << '\n';
    }

    const json payload = json::parse(input, nullptr, false);
    const std::string text =
        payload.is_object() && payload.contains("text") && payload["text"].is_string() ? payload["text"].get<std::string>()
                                                                                       : std::string();
    if (rule.value("type", false) && !typeText(text)) {
        return 3;
    }
    FakeProgram::sleepFor(rule.value("after", 0.0));

    std::string out = rule.value("echo", false) ? input : std::string();
    out += rule.value("stdout", std::string());
    const std::string hex = rule.value("hex", std::string());
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    if (const std::size_t pad = rule.value("pad", std::size_t{0}); pad > out.size()) {
        out.append(pad - out.size(), 'x');
    }
    if (rule.value("confirm", false)) {
        out += json{{"event", "inserted"}, {"characters", codePoints(text)}, {"method", "accessibility_selected_text"}}
                   .dump();
    }
    FakeProgram::writeAll(STDOUT_FILENO, out);
    return rule.value("exit", 0);
}
