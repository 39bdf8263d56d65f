#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The temporary files a file is written through before it is put in place, named by a
// prefix and an upper-case UUID. Only a writer that holds the folder's lock has one in
// use, so under that lock every one found was left by a writer that died mid-write.
namespace TemporaryFile {

// A new name: `prefix` and a random UUID.
std::string make(std::string_view prefix);
// Whether `name` is exactly of the form make(prefix) gives.
bool matches(std::string_view prefix, std::string_view name);
// The names of that form in the folder.
std::vector<std::string> leftovers(int folder, std::string_view prefix);
// Removes them; call with the folder's lock held.
void removeLeftovers(int folder, std::string_view prefix);
// Writes `bytes` to a new temporary file in the folder (mode 0600 whatever the umask,
// flushed to disk) and returns its name; none when that failed, leaving nothing behind.
std::optional<std::string> write(int folder, std::string_view prefix, std::string_view bytes);

} // namespace TemporaryFile
