/*
 * Returns a schema text that begins with "{" trimmed but otherwise unchanged, and passes any other
 * through base64 and then UTF-8 decoding, throwing EtaSchemaFormatError when either fails.
 */
#include "domain/services/eta_schema_text.h"

#include <QByteArray>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

EtaSchemaFormatError::EtaSchemaFormatError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString decodeEtaSchema(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(u'{'))
        return trimmed.toString();

    // Base64 is plain ASCII; anything else cannot be part of it.
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            throw EtaSchemaFormatError(u"The schema is neither JSON nor base64"_s);
    }
    // The abort flag turns a character outside the base64 alphabet into a failure; by default it
    // would be skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EtaSchemaFormatError(u"The schema is neither JSON nor base64"_s);

    // Stateless makes a character cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString schema = utf8.decode(*decoded);
    if (utf8.hasError())
        throw EtaSchemaFormatError(u"The decoded schema is not UTF-8 text"_s);
    return schema;
}

} // namespace ravlo
