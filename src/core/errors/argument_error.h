#pragma once

#include <QString>

#include <stdexcept>

namespace ravlo {

// A caller passed a value that an operation refuses (a programming or input error, not a
// Failure of the outside world). `name` is the argument's name, `value` the refused value's text.
class ArgumentError : public std::invalid_argument
{
public:
    ArgumentError(QString name, QString message, QString value = {})
        : std::invalid_argument(message.toStdString()), m_name(std::move(name)), m_message(std::move(message)),
          m_value(std::move(value))
    {
    }

    const QString &name() const { return m_name; }
    const QString &message() const { return m_message; }
    const QString &value() const { return m_value; }

private:
    QString m_name;
    QString m_message;
    QString m_value;
};

} // namespace ravlo
