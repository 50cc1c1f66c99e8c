#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace ravlo {

// The compact text of a JSON value, as a row or a key store entry keeps it.
inline QString jsonText(const nlohmann::ordered_json &json)
{
    return QString::fromStdString(json.dump());
}

} // namespace ravlo
