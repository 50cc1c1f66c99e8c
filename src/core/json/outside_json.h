#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace ravlo {

// JSON from outside (answers of the authority and other peers) is decoded only up to this depth:
// copying, comparing and writing a decoded value recurse once per level, so a hostile body nested
// a few thousand levels deep would otherwise end the program. No real answer comes close.
inline constexpr int kMaxOutsideJsonDepth = 512;

// Whether the arrays and objects of a JSON text nest deeper than `limit`; brackets inside strings
// do not count. Malformed text is scanned all the same.
bool jsonNestsDeeperThan(std::string_view text, int limit = kMaxOutsideJsonDepth);

// The decoded value of a JSON text from outside; absent when the text is not JSON or nests deeper
// than kMaxOutsideJsonDepth.
std::optional<nlohmann::ordered_json> parseOutsideJson(std::string_view text);

} // namespace ravlo
