#pragma once

#include "core/utils/enum_names.h"

#include <QString>

#include <optional>

namespace ravlo {

// How version 1.0 documents are signed: the system chooses, the company's remote signer, or the
// eSeal token on this computer. Stored by name under "signing_method"; `automatic` is stored as
// "auto" (a C++ keyword). Never reorder.
enum class SigningMethod { automatic, cloud, token };

template<>
struct EnumNames<SigningMethod>
{
    static constexpr std::u16string_view typeName = u"SigningMethod";
    static constexpr std::array<std::u16string_view, 3> values = {u"auto", u"cloud", u"token"};
};

inline std::optional<SigningMethod> signingMethodByName(QStringView name)
{
    return enumByName<SigningMethod>(name);
}

// The stored setting: a missing or unknown name reads as `automatic`.
inline SigningMethod signingMethodFromStored(const std::optional<QString> &name)
{
    return name ? signingMethodByName(*name).value_or(SigningMethod::automatic) : SigningMethod::automatic;
}

} // namespace ravlo
