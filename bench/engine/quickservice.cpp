// A stand-in for the service that costs next to nothing per call: it answers a status
// request with a fixed reply, and "big" with an 8 MiB text built in memory. Nothing is
// read or logged, so a round trip through it measures the runner, not the fake.
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void writeAll(const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[2], "big") == 0) {
        std::string reply = R"({"ok":true,"data":{"text":")";
        reply.append(8'000'000, 'a');
        reply += R"("}})";
        writeAll(reply.data(), reply.size());
        return 0;
    }
    static const char status[] =
        R"({"ok":true,"data":{"listening":true,"needs_access":false,"shortcut":"option","state":"idle"}})";
    writeAll(status, sizeof status - 1);
    return 0;
}
