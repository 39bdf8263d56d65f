// A second launch as the tests need it, in a process of its own: told to go (a byte on
// standard input), it opens a number of connections to the running instance that say
// nothing, then hands over its arguments the way the application does, and writes Y when
// they were taken in time, N when not. The connections stay open until standard input ends.
//
// Usage: tovask-second-launch socket silent-connections patience-ms
#include "shell/singleinstance.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) {
        return 2;
    }
    const QString name = QFile::decodeName(argv[1]);
    const int silent = std::atoi(argv[2]);
    const int patience = std::atoi(argv[3]);
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) != 1) {
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    for (int i = 0; i < silent; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            return 3;
        }
    }
    const bool taken = SingleInstance(name).handOver({QStringLiteral("Tovask"), QStringLiteral("--welcome")}, patience);
    const char answer = taken ? 'Y' : 'N';
    if (::write(STDOUT_FILENO, &answer, 1) != 1) {
        return 2;
    }
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
