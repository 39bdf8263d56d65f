// A stand-in for the service that costs next to nothing per call: a statically linked
// program (no dynamic loader, no libraries to map) that answers a status request with a
// fixed reply, and "big" with an 8 MB text made in memory. Nothing is read or logged,
// so a round trip through it measures the runner, not the fake.
#include <cstring>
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

constexpr std::size_t bigText = 8'000'000;
char big[bigText + 64];

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[2], "big") == 0) {
        static const char head[] = R"({"ok":true,"data":{"text":")";
        static const char tail[] = R"("}})";
        std::size_t size = 0;
        std::memcpy(big, head, sizeof head - 1);
        size += sizeof head - 1;
        std::memset(big + size, 'a', bigText);
        size += bigText;
        std::memcpy(big + size, tail, sizeof tail - 1);
        size += sizeof tail - 1;
        writeAll(big, size);
        return 0;
    }
    static const char status[] =
        R"({"ok":true,"data":{"listening":true,"needs_access":false,"shortcut":"option","state":"idle"}})";
    writeAll(status, sizeof status - 1);
    return 0;
}
