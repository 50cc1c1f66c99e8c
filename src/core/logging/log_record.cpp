/*
 * Turns the error passed to a logging call into text; an exception is read through its pointer, so
 * it must still be alive then.
 */
#include "core/logging/log_record.h"

#include "core/errors/failure.h"

namespace ravlo {

QString errorText(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const Failure *>(&error))
        return failure->toString();
    return QString::fromUtf8(error.what());
}

std::optional<QString> LogError::text() const
{
    if (m_exception)
        return errorText(*m_exception);
    return m_text;
}

} // namespace ravlo
