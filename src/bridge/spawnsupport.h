#pragma once

#include <string>
#include <unistd.h>
#include <vector>

// Small pieces every posix_spawn caller needs; no Qt, so test programs can use them too.
namespace SpawnSupport {

// The null-terminated pointer array posix_spawn takes for argv or envp. The texts must
// outlive it.
inline std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> result;
    result.reserve(texts.size() + 1);
    for (std::string &text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Closes `fd` if it is open and marks it closed; errors are of no use to the caller.
inline void closeQuietly(int &fd) noexcept
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace SpawnSupport
