/*
 * Spells out a signing-certificate style as text: valueName gives the bare name and toString puts
 * the type before it, as in "SigningCertificateStyle.etaSdk".
 */
#include "domain/entities/signing_certificate_style.h"

namespace ravlo {

QString valueName(SigningCertificateStyle value)
{
    switch (value) {
    case SigningCertificateStyle::etaSdk:
        return QStringLiteral("etaSdk");
    case SigningCertificateStyle::rfc5035:
        return QStringLiteral("rfc5035");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

std::optional<SigningCertificateStyle> signingCertificateStyleByName(QStringView name)
{
    for (auto v : {SigningCertificateStyle::etaSdk, SigningCertificateStyle::rfc5035}) {
        if (name == valueName(v))
            return v;
    }
    return std::nullopt;
}

QString toString(SigningCertificateStyle value)
{
    return u"SigningCertificateStyle." + valueName(value);
}

} // namespace ravlo
