/*
 * Turns bytes into a JSON document without throwing, and reads typed members out of it. The raw
 * bytes are screened before nlohmann's parser sees them, so refused and malformed input both come
 * back as a discarded value. The readers look a key up through member and test its type before
 * converting. A discarded value is not an object, so they find nothing in it.
 */
#include "json.h"

#include <limits>

namespace Json {

namespace {

// The pointer refers into the caller's document, so it, and what object and objects return, is
// valid only while that document lives unchanged.
const Value *member(const Value &object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Whether arrays and objects nest deeper than the limit; brackets inside strings do not count.
bool tooDeep(std::string_view bytes)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : bytes) {
        if (inString) {
            // The byte after a backslash is skipped, so in "\"[" the escaped quote does not end
            // the string and the bracket is not counted.
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
        } else if (byte == '"') {
            inString = true;
        } else if (byte == '[' || byte == '{') {
            // The 512th open bracket still passes; the 513th refuses the document.
            if (++depth > maximumDepth) {
                return true;
            }
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            // A stray closer at depth zero is left to the parser to reject, since the unsigned
            // count would wrap.
            --depth;
        }
    }
    return false;
}

} // namespace

Value parse(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos || tooDeep(bytes)) {
        return Value(Value::value_t::discarded);
    }
    return Value::parse(bytes.begin(), bytes.end(), nullptr, false);
}

std::optional<std::string> text(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<bool> boolean(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int64_t> integer(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The parser stores non-negative integers as unsigned, and is_number_integer accepts those
    // too, so this test must come first: 9223372036854775808 would otherwise turn negative instead
    // of being absent.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> number(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

const Value *object(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

const Value *objects(const Value &object, std::string_view key)
{
    const Value *value = member(object, key);
    if (value == nullptr || !value->is_array()) {
        return nullptr;
    }
    // An empty array passes and is returned, so null means absent, not empty.
    for (const Value &element : *value) {
        if (!element.is_object()) {
            return nullptr;
        }
    }
    return value;
}

} // namespace Json
