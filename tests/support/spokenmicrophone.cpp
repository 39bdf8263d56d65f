/*
 * Turns sentences into microphone input: speak() has flite write a WAV file, say() plays it into a
 * null sink, and a remapped source hands that sink's monitor to clients as the default source. A
 * pacat child plays silence into the same sink from construction to destruction.
 */
#include "spokenmicrophone.h"

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

void runToTheEnd(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    Child step(argv, environment);
    // No status after 60 seconds is treated like a failed exit.
    const std::optional<int> status = step.wait(60s);
    if (!status || *status != 0) {
        throw std::runtime_error(argv.front() + " failed: " + step.error());
    }
}

} // namespace

void speak(const std::string &sentence, const std::filesystem::path &wav)
{
    if (!installed("flite")) {
        throw std::runtime_error("flite is not installed");
    }
    runToTheEnd({"flite", "-voice", "slt", "-t", sentence, "-o", wav.string()}, environmentWith({}, {}));
}

std::unique_ptr<SpokenMicrophone> SpokenMicrophone::start()
{
    for (const char *program : {"flite", "paplay", "pacat"}) {
        if (!installed(program)) {
            return nullptr;
        }
    }
    // The order matters: micsink.monitor exists only once the sink has been made.
    auto server = PulseServer::start({"module-null-sink sink_name=micsink",
                                      "module-remap-source master=micsink.monitor source_name=mic"});
    if (!server) {
        return nullptr;
    }
    server->tool({"pactl", "set-default-source", "mic"});
    return std::unique_ptr<SpokenMicrophone>(new SpokenMicrophone(std::move(server)));
}

// m_server is declared before m_silence and so is initialised first; the second initialiser must
// read the member, as the parameter has been moved from by then. /dev/zero never ends, so the
// silence lasts as long as the child.
SpokenMicrophone::SpokenMicrophone(std::unique_ptr<PulseServer> server)
    : m_server(std::move(server)),
      m_silence(std::make_unique<Child>(
          std::vector<std::string>{"pacat", "--playback", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                                   "--latency-msec=20", "--device=micsink", "/dev/zero"},
          m_server->environment()))
{
}

SpokenMicrophone::~SpokenMicrophone()
{
    // The player is a client of the server, so it goes first.
    m_silence.reset();
}

std::string SpokenMicrophone::address() const
{
    return "unix:" + m_server->socket().string();
}

void SpokenMicrophone::say(const std::string &sentence) const
{
    // Each call overwrites the same file, so sentences have to be said one after another. It
    // disappears with the server's folder.
    const std::filesystem::path wav = m_server->folder() / "said.wav";
    speak(sentence, wav);
    runToTheEnd({"paplay", "--device=micsink", wav.string()}, m_server->environment());
}
