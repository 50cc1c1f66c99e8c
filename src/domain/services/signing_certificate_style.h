#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// The two forms of the signingCertificateV2 attribute; stored in the signing settings by name.
enum class SigningCertificateStyle { etaSdk, rfc5035 };

// "etaSdk", "rfc5035"
QString valueName(SigningCertificateStyle style);
// "SigningCertificateStyle.etaSdk"
QString toString(SigningCertificateStyle style);
std::optional<SigningCertificateStyle> signingCertificateStyleByName(QStringView name);

} // namespace ravlo
