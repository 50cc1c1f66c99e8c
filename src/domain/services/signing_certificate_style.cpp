/*
 * Maps the two styles to the names kept in settings and back. The lookup compares exactly, so
 * "RFC5035" or an empty name gives nullopt and the fallback is left to the caller.
 */
#include "domain/services/signing_certificate_style.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString valueName(SigningCertificateStyle style)
{
    return style == SigningCertificateStyle::rfc5035 ? u"rfc5035"_s : u"etaSdk"_s;
}

QString toString(SigningCertificateStyle style)
{
    return u"SigningCertificateStyle."_s + valueName(style);
}

std::optional<SigningCertificateStyle> signingCertificateStyleByName(QStringView name)
{
    if (name == u"etaSdk")
        return SigningCertificateStyle::etaSdk;
    if (name == u"rfc5035")
        return SigningCertificateStyle::rfc5035;
    return std::nullopt;
}

} // namespace ravlo
