#pragma once

#include "core/utils/decimal.h"

#include <nlohmann/json.hpp>

namespace ravlo::test {

// A decimal written in a test as text; the text must be a valid decimal.
inline Decimal dec(const char *text)
{
    return Decimal::fromString(text);
}

inline nlohmann::ordered_json json(const char *text)
{
    return nlohmann::ordered_json::parse(text);
}

} // namespace ravlo::test
