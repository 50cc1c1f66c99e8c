#pragma once

#include <QString>

#include <optional>

namespace ravlo {

// The form in which a CAdES-BES signature carries its signing-certificate attribute: the one of
// the authority's SDK sample (the default) or the standard RFC 5035 form. Stored by value name;
// never reorder.
enum class SigningCertificateStyle { etaSdk, rfc5035 };

// "etaSdk", "rfc5035" and back; nothing for an unknown name.
QString valueName(SigningCertificateStyle value);
std::optional<SigningCertificateStyle> signingCertificateStyleByName(QStringView name);
// "SigningCertificateStyle.etaSdk"
QString toString(SigningCertificateStyle value);

} // namespace ravlo
