/*
 * Spells out a signing method as text, bare in valueName and behind its type name in toString, so
 * automatic reads "SigningMethod.auto" there.
 */
#include "domain/entities/signing_method.h"

namespace ravlo {

QString valueName(SigningMethod value)
{
    switch (value) {
    case SigningMethod::automatic:
        return QStringLiteral("auto");
    case SigningMethod::cloud:
        return QStringLiteral("cloud");
    case SigningMethod::token:
        return QStringLiteral("token");
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a name; only a
    // value outside the enumeration gets here.
    return {};
}

std::optional<SigningMethod> signingMethodByName(QStringView name)
{
    for (auto v : {SigningMethod::automatic, SigningMethod::cloud, SigningMethod::token}) {
        if (name == valueName(v))
            return v;
    }
    return std::nullopt;
}

SigningMethod signingMethodFromStored(const std::optional<QString> &name)
{
    if (!name)
        return SigningMethod::automatic;
    return signingMethodByName(*name).value_or(SigningMethod::automatic);
}

QString toString(SigningMethod value)
{
    return u"SigningMethod." + valueName(value);
}

} // namespace ravlo
