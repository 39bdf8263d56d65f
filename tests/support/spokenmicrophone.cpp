#include "spokenmicrophone.h"

#include <stdexcept>

using namespace std::chrono_literals;

std::unique_ptr<SpokenMicrophone> SpokenMicrophone::start()
{
    for (const char *program : {"flite", "paplay", "pacat"}) {
        if (!installed(program)) {
            return nullptr;
        }
    }
    auto server = PulseServer::start({"module-null-sink sink_name=micsink",
                                      "module-remap-source master=micsink.monitor source_name=mic"});
    if (!server) {
        return nullptr;
    }
    server->tool({"pactl", "set-default-source", "mic"});
    return std::unique_ptr<SpokenMicrophone>(new SpokenMicrophone(std::move(server)));
}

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
    m_silence.reset();
}

std::string SpokenMicrophone::address() const
{
    return "unix:" + m_server->socket().string();
}

void SpokenMicrophone::say(const std::string &sentence) const
{
    const std::string wav = (m_server->folder() / "said.wav").string();
    for (const std::vector<std::string> &argv :
         {std::vector<std::string>{"flite", "-voice", "slt", "-t", sentence, "-o", wav},
          std::vector<std::string>{"paplay", "--device=micsink", wav}}) {
        Child step(argv, m_server->environment());
        const std::optional<int> status = step.wait(60s);
        if (!status || *status != 0) {
            throw std::runtime_error(argv.front() + " failed: " + step.error());
        }
    }
}
