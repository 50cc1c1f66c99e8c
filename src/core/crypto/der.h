#pragma once

#include "core/crypto/big_int.h"
#include "core/utils/date_time.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace ravlo {

// Bad DER input: the message, the buffer being read and, where known, the offset of the element
// concerned. Readers that tolerate bad elements catch exactly this type.
class DerFormatError : public std::runtime_error
{
public:
    explicit DerFormatError(QString message, QByteArray bytes = {}, std::optional<qsizetype> offset = {})
        : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_bytes(std::move(bytes)),
          m_offset(offset)
    {
    }

    const QString &message() const { return m_message; }
    const QByteArray &bytes() const { return m_bytes; }
    const std::optional<qsizetype> &offset() const { return m_offset; }

private:
    QString m_message;
    QByteArray m_bytes;
    std::optional<qsizetype> m_offset;
};

// DER encoders: each builds a new byte string from already encoded parts.
class Der
{
public:
    static QByteArray tlv(quint8 tag, QByteArrayView content);
    static QByteArray concat(const QList<QByteArray> &parts);
    static QByteArray sequence(const QList<QByteArray> &parts);
    // Context-specific constructed [0] (0xA0) around the joined parts.
    static QByteArray implicitConstructed(const QList<QByteArray> &parts);
    static QByteArray octetString(QByteArrayView bytes);
    // An INTEGER whose content octets are given verbatim.
    static QByteArray integerOctets(QByteArrayView bytes);
    // A non-negative INTEGER in minimal two's-complement form; throws ArgumentError for negatives.
    static QByteArray integer(const BigInt &value);
    // An OBJECT IDENTIFIER from dotted decimal text; throws ArgumentError for anything else.
    static QByteArray oid(QStringView dotted);
    // UTCTime YYMMDDhhmmssZ of the instant in UTC; years outside 1950..2049 throw ArgumentError.
    static QByteArray utcTime(const DateTime &time);
    // The encodings in DER SET OF order (X.690 11.6); the input is left as it is.
    static QList<QByteArray> sortEncodings(const QList<QByteArray> &encodings);
    // Octet by octet over the longer length, the shorter padded with 0x00.
    static int compareEncodings(QByteArrayView a, QByteArrayView b);

    // Upper-case hexadecimal, two digits per octet, no separators.
    static QString hex(QByteArrayView bytes);
    // Big-endian unsigned octets of a non-negative value (none for zero), left-padded with zeros
    // to `length` when given; throws ArgumentError when the value does not fit.
    static QByteArray bigIntToBytes(const BigInt &value, std::optional<qsizetype> length = {});
    static BigInt bytesToBigInt(QByteArrayView bytes);
    // Dotted text of OBJECT IDENTIFIER content octets; throws DerFormatError when malformed.
    static QString decodeOid(QByteArrayView content);
    static bool bytesEqual(QByteArrayView a, QByteArrayView b);
};

// A read-only view of one DER element inside a shared buffer. Parsing is one level at a time and
// never recursive, so hostile nesting costs nothing until a caller walks into it.
class DerNode
{
public:
    // The element whose tag stands at `offset`; throws DerFormatError.
    static DerNode parse(const QByteArray &bytes, qsizetype offset = 0);

    const QByteArray &bytes() const { return m_bytes; }
    qsizetype offset() const { return m_offset; }
    quint8 tag() const { return m_tag; }
    qsizetype headerLength() const { return m_headerLength; }
    qsizetype length() const { return m_length; }
    qsizetype end() const { return m_offset + m_headerLength + m_length; }
    bool isConstructed() const { return (m_tag & 0x20) != 0; }

    // Views into bytes(); copy them (toByteArray) to keep them beyond the buffer.
    QByteArrayView content() const;
    QByteArrayView encoded() const;

    QList<DerNode> children() const;
    DerNode child(qsizetype index) const;

    BigInt integer() const;
    QByteArrayView bitStringBytes() const;
    QString oid() const;
    QString string() const;
    DateTime time() const;

    // DerNode(tag: 0x30, length: 12)
    QString toString() const;

private:
    DerNode() = default;
    void expectTag(quint8 expected) const;
    [[noreturn]] void fail(const QString &message) const;

    QByteArray m_bytes;
    qsizetype m_offset = 0;
    quint8 m_tag = 0;
    qsizetype m_headerLength = 0;
    qsizetype m_length = 0;
};

} // namespace ravlo
