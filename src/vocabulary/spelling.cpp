/*
 * Converts one vocabulary entry to JSON and back; reading checks the shape alone and leaves
 * lengths, characters and repeats to the caller.
 */
#include "spelling.h"

#include "bridge/utf8.h"

nlohmann::ordered_json Spelling::toJson() const
{
    nlohmann::ordered_json aliasList = nlohmann::ordered_json::array();
    for (const QString &alias : aliases) {
        aliasList.push_back(alias.toStdString());
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["preferred"] = preferred.toStdString();
    object["aliases"] = std::move(aliasList);
    return object;
}

std::optional<Spelling> Spelling::fromJson(const nlohmann::json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto preferred = value.find("preferred");
    const auto aliases = value.find("aliases");
    // The types are checked before get_ref, which throws when the value is not a string.
    if (preferred == value.end() || !preferred->is_string() || aliases == value.end() || !aliases->is_array()) {
        return std::nullopt;
    }
    Spelling spelling;
    spelling.preferred = Utf8::decode(preferred->get_ref<const std::string &>());
    spelling.aliases.reserve(static_cast<qsizetype>(aliases->size()));
    for (const auto &alias : *aliases) {
        // One alias of another type voids the whole entry, so no word is read back with part of
        // its aliases.
        if (!alias.is_string()) {
            return std::nullopt;
        }
        spelling.aliases.push_back(Utf8::decode(alias.get_ref<const std::string &>()));
    }
    return spelling;
}
