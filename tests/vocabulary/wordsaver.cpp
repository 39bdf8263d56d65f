// A second process for the store tests. Each mode writes one line per event on standard
// output and, where a test needs to line several processes up, waits for standard input
// to close before going on.
//   wordsaver hold <folder>         lock the folder, say "locked", keep the lock until input closes
//   wordsaver race <folder> <word>  load, say "ready", wait, then add <word> and save
//   wordsaver load <folder>         load and say "loaded" or the error's text
#include "vocabulary/vocabularystore.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void waitForInputToClose()
{
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

VocabularyStore store(const char *folder)
{
    return VocabularyStore(QString::fromUtf8(folder), QStringLiteral("dictation-words.json"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        return 2;
    }
    const char *mode = argv[1];
    try {
        if (std::strcmp(mode, "hold") == 0) {
            const int fd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                say("no lock");
                return 1;
            }
            say("locked");
            waitForInputToClose();
            ::close(fd);
            return 0;
        }
        if (std::strcmp(mode, "race") == 0 && argc == 4) {
            const VocabularyStore words = store(argv[2]);
            VocabularyStore::Contents contents = words.load();
            say("ready");
            waitForInputToClose();
            contents.words.push_back(Spelling{QString::fromUtf8(argv[3]), {}});
            words.save(contents.words, contents.snapshot);
            say("saved");
            return 0;
        }
        if (std::strcmp(mode, "load") == 0) {
            store(argv[2]).load();
            say("loaded");
            return 0;
        }
    } catch (const std::exception &error) {
        say(error.what());
        return 0;
    }
    return 2;
}
