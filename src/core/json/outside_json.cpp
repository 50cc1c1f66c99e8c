/*
 * Decodes JSON text behind a depth check: a flat scan counts open brackets first, and only text
 * within the limit reaches nlohmann's parser.
 */
#include "core/json/outside_json.h"

namespace ravlo {

bool jsonNestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With limit 2, "[[[" returns true at the third bracket.
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

std::optional<nlohmann::ordered_json> parseOutsideJson(std::string_view text)
{
    if (jsonNestsDeeperThan(text))
        return std::nullopt;
    auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error arrives as a discarded value.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace ravlo
