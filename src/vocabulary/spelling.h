#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>

// One vocabulary entry: the spelling dictation should produce and the alternate
// spellings that mean the same word, in the user's order.
struct Spelling
{
    QString preferred;
    QStringList aliases;

    bool operator==(const Spelling &) const = default;

    // The written form: "preferred" first, then "aliases".
    nlohmann::ordered_json toJson() const;
    // Both members present with the right types; other members are left to the caller.
    static std::optional<Spelling> fromJson(const nlohmann::json &value);
};
