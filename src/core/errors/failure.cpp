/*
 * Implements the common part of all failures, their type names and their text forms. The kind
 * given at construction selects the printed name from a table, and the two signing kinds replace
 * the general text with one built around their problem value.
 */
#include "core/errors/failure.h"

#include <array>

namespace ravlo {

namespace {

// A value beyond the table gives an empty string instead of reading past its end.
template<typename E, std::size_t N>
QString nameIn(const std::array<const char16_t *, N> &names, E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QString::fromUtf16(names[i]) : QString();
}

// Indexed by the number of a Failure::Kind, so the order must match that enum: notConfigured is 1
// and takes the second name.
constexpr std::array<const char16_t *, 18> kFailureTypeNames = {
    u"NetworkFailure",         u"NotConfiguredFailure", u"AuthFailure",
    u"ForbiddenFailure",       u"NotFoundFailure",      u"RequestRejectedFailure",
    u"ThrottledFailure",       u"DuplicateSubmissionFailure", u"NotReadyFailure",
    u"ServerFailure",          u"StorageFailure",       u"SigningFailure",
    u"InvalidInputFailure",    u"DraftInvalidFailure",  u"UnexpectedFailure",
    u"DraftBusyFailure",       u"CloudSigningFailure",  u"BackupFailure",
};

} // namespace

// The bytes come from the member because the parameter has already been moved from; this needs
// m_message declared before m_what. Storing them keeps the pointer from what() valid.
Failure::Failure(Kind kind, QString message, FailureFields fields)
    : m_kind(kind), m_message(std::move(message)), m_fields(std::move(fields)), m_what(m_message.toUtf8())
{
}

QString Failure::typeName() const
{
    return nameIn(kFailureTypeNames, m_kind);
}

QString Failure::toString() const
{
    QString text = typeName() + u'(';
    if (code())
        text += *code() + u": ";
    return text + m_message + u')';
}

const NotConfiguredFailure &NotConfiguredFailure::instance()
{
    static const NotConfiguredFailure value;
    return value;
}

NotConfiguredFailure::NotConfiguredFailure()
    : Failure(Kind::notConfigured, QStringLiteral("ETA credentials are not configured"), {})
{
}

QString SigningFailure::toString() const
{
    QString text = u"SigningFailure(" + valueName(m_problem) + u": " + message();
    if (tokenDetail())
        text += u" [" + *tokenDetail() + u']';
    return text + u')';
}

// The base is initialised before m_issues, so the issues are counted before the list is moved
// away.
DraftInvalidFailure::DraftInvalidFailure(QList<ValidationIssue> issues)
    : InvalidInputFailure(Kind::draftInvalid,
                          u"The document has " + QString::number(issues.size()) + u" validation error(s)"),
      m_issues(std::move(issues))
{
}

// Unlike the general form, this text shows the signer's code and leaves out code().
QString CloudSigningFailure::toString() const
{
    QString text = u"CloudSigningFailure(" + valueName(m_problem);
    if (m_signerCode)
        text += u'/' + *m_signerCode;
    return text + u": " + message() + u')';
}

} // namespace ravlo
