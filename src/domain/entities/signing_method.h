#pragma once

#include <QString>

#include <optional>

namespace ravlo {

// How version 1.0 documents are signed: the system chooses, the company's remote signer, or the
// eSeal token on this computer. Stored by name under "signing_method"; `automatic` is stored as
// "auto". Never reorder.
enum class SigningMethod { automatic, cloud, token };

// "auto", "cloud", "token".
QString valueName(SigningMethod value);
// The value whose name equals `name` exactly; nothing for any other text.
std::optional<SigningMethod> signingMethodByName(QStringView name);
// The stored setting: a missing or unknown name reads as `automatic`.
SigningMethod signingMethodFromStored(const std::optional<QString> &name);
// "SigningMethod.auto"
QString toString(SigningMethod value);

} // namespace ravlo
