#pragma once

#include <QString>
#include <QStringView>

#include <stdexcept>

namespace ravlo {

// A document-type schema text that is neither JSON nor the base64 form of UTF-8 text.
class EtaSchemaFormatError : public std::runtime_error
{
public:
    explicit EtaSchemaFormatError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The JSON text of a document-type schema as the authority sends it under "jsonSchema": some
// versions send the JSON itself, others its UTF-8 bytes in base64. The text is trimmed; one that
// then begins with "{" is returned as it stands, any other is decoded from base64. Throws
// EtaSchemaFormatError for invalid base64 and for bytes that are not UTF-8.
QString decodeEtaSchema(QStringView text);

} // namespace ravlo
