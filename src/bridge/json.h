#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one way replies and worker messages are read: a member counts only with its
// expected JSON type; missing, null or differently typed members are absent, and
// unknown members are ignored. Reading from something that is not an object finds nothing.
namespace Json {

using Value = nlohmann::json;

// Deeper documents are refused: copying or printing one recurses once per level.
inline constexpr std::size_t maximumDepth = 512;

// One whole document, or a discarded value when the bytes are not exactly one JSON
// document: invalid JSON, a NUL byte anywhere (the parser would stop there and ignore
// the rest), or nesting deeper than maximumDepth.
Value parse(std::string_view bytes);

std::optional<std::string> text(const Value &object, std::string_view key);
std::optional<bool> boolean(const Value &object, std::string_view key);
// A JSON number written without fraction or exponent that fits a signed 64-bit integer.
std::optional<std::int64_t> integer(const Value &object, std::string_view key);
// Any JSON number, integer or not.
std::optional<double> number(const Value &object, std::string_view key);
const Value *object(const Value &object, std::string_view key);
// A list whose every element is an object; any other list is absent.
const Value *objects(const Value &object, std::string_view key);

} // namespace Json
