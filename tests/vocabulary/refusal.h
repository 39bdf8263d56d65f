#pragma once

#include "vocabulary/worderror.h"

#include <optional>

// The case a call refuses with, or none when it returns.
template <typename F>
std::optional<WordError::Case> refusal(F call)
{
    try {
        call();
    } catch (const WordError &error) {
        return error.which();
    }
    return std::nullopt;
}
