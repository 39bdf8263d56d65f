/*
 * Builds the list of microphones to choose from out of the service's device list, turning each
 * textual id into the number that the configuration uses.
 */
#include "input.h"

#include <charconv>

namespace {

// "device:" followed by a decimal number that is 0 or more.
std::optional<std::int64_t> deviceNumber(const std::string &id)
{
    constexpr std::string_view prefix = "device:";
    // The id must be longer than the prefix, so a bare "device:" is refused.
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const char *first = id.data() + prefix.size();
    const char *last = id.data() + id.size();
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // Refuses overflow, trailing characters and negative numbers: "device:3" gives 3, "device:3x"
    // and "device:-1" give nothing. This keeps -1 for the system default.
    if (error != std::errc() || end != last || number < 0) {
        return std::nullopt;
    }
    return number;
}

} // namespace

QList<Input> Input::choices(const Json::Value &data)
{
    // The system default comes first, so the list is never empty.
    QList<Input> inputs{Input::system};
    const Json::Value *devices = Json::objects(data, "devices");
    if (devices == nullptr) {
        return inputs;
    }
    for (const Json::Value &device : *devices) {
        const auto id = Json::text(device, "id");
        const auto number = id ? deviceNumber(*id) : std::nullopt;
        const auto label = Json::text(device, "name");
        // An entry that fails one condition is skipped without ending the list.
        if (Json::text(device, "kind") == "microphone" && Json::boolean(device, "available") == true && number &&
            label && !label->empty()) {
            inputs.append(Input{*number, QString::fromStdString(*label)});
        }
    }
    return inputs;
}
