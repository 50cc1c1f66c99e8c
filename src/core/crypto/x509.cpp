/*
 * Turns a DER certificate into plain values and formats them for display. X509Certificate::parse
 * walks the element tree by position, one level at a time through DerNode, and copies out what it
 * keeps; DistinguishedName::parse does the same for issuer and subject. Structural errors leave as
 * DerFormatError, so a caller gets either a filled certificate or an exception. The remaining
 * methods only read those stored values.
 */
#include "core/crypto/x509.h"

#include "core/crypto/sha256.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const char16_t *shortNameOf(QStringView oid)
{
    static const struct {
        const char16_t *oid;
        const char16_t *name;
    } names[] = {
        {u"2.5.4.3", u"CN"},  {u"2.5.4.5", u"SERIALNUMBER"}, {u"2.5.4.6", u"C"},
        {u"2.5.4.7", u"L"},   {u"2.5.4.8", u"ST"},           {u"2.5.4.10", u"O"},
        {u"2.5.4.11", u"OU"}, {u"2.5.4.97", u"organizationIdentifier"}, {u"1.2.840.113549.1.9.1", u"E"},
    };
    for (const auto &n : names) {
        if (oid == QStringView(n.oid))
            return n.name;
    }
    return nullptr;
}

// The match is unanchored: "EG-123456789" gives "123456789", and a longer run gives its first nine
// digits.
std::optional<QString> nineDigits(const QString &text)
{
    static const QRegularExpression run(u"[0-9]{9}"_s);
    const auto m = run.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

} // namespace

// ---- DistinguishedName ----

DistinguishedName DistinguishedName::parse(const DerNode &name)
{
    QList<QPair<QString, QString>> attributes;
    // Attributes of a multi-valued RDN are flattened into the same list, so the grouping is not
    // kept.
    for (const auto &rdn : name.children()) {
        for (const auto &atv : rdn.children()) {
            const QString type = atv.child(0).oid();
            const DerNode valueNode = atv.child(1);
            QString value;
            // Only the text conversion may fail softly; the type and value nodes are fetched
            // outside the try, so a structural error there still ends the parse.
            try {
                value = valueNode.string();
            } catch (const DerFormatError &) {
                value = Der::hex(valueNode.content());
            }
            attributes.append({type, value});
        }
    }
    return DistinguishedName(std::move(attributes));
}

std::optional<QString> DistinguishedName::operator[](QStringView oid) const
{
    for (const auto &[type, value] : m_attributes) {
        if (type == oid)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> DistinguishedName::commonName() const
{
    return (*this)[u"2.5.4.3"];
}

std::optional<QString> DistinguishedName::organizationIdentifier() const
{
    return (*this)[u"2.5.4.97"];
}

std::optional<QString> DistinguishedName::taxRegistrationNumber() const
{
    if (auto rin = nineDigits((*this)[u"2.5.4.97"].value_or(QString())))
        return rin;
    return nineDigits((*this)[u"2.5.4.5"].value_or(QString()));
}

QString DistinguishedName::display() const
{
    QStringList parts;
    parts.reserve(m_attributes.size());
    // Names are encoded from the general to the specific, so C, O, CN is shown as CN, O, C.
    // Equality of names compares this text, so a change of format here also changes which names
    // are equal.
    for (auto it = m_attributes.crbegin(); it != m_attributes.crend(); ++it) {
        const char16_t *shortName = shortNameOf(it->first);
        parts.append((shortName ? QString::fromUtf16(shortName) : it->first) + u'=' + it->second);
    }
    return parts.join(u", "_s);
}

// ---- X509Certificate ----

X509Certificate X509Certificate::parse(const QByteArray &input)
{
    // Own copy: the certificate outlives whatever buffer it was read from.
    const QByteArray der(input.constData(), input.size());
    const DerNode root = DerNode::parse(der);
    // The element must fill the whole input: trailing bytes are rejected too.
    if (root.tag() != 0x30 || root.end() != der.size())
        throw DerFormatError(u"Not a DER certificate"_s, der, 0);

    const auto tbs = root.child(0).children();
    // The version, tagged [0], is left out of v1 certificates. With it the serial is element 1 and
    // the issuer element 3; without it they are 0 and 2.
    qsizetype i = (!tbs.isEmpty() && tbs[0].tag() == 0xA0) ? 1 : 0;
    const auto at = [&](qsizetype index) -> const DerNode & {
        if (index >= tbs.size())
            throw DerFormatError(u"Element %1 missing"_s.arg(index), der, root.child(0).offset());
        return tbs[index];
    };

    X509Certificate c;
    c.m_der = der;
    const DerNode &serial = at(i);
    c.m_serialNumber = serial.integer();
    // Kept beside the number because the content octets may hold a leading 00 sign octet that the
    // number loses.
    c.m_serialBytes = serial.content().toByteArray();
    const DerNode &issuer = at(i + 2);
    c.m_issuerDer = issuer.encoded().toByteArray();
    c.m_issuer = DistinguishedName::parse(issuer);
    const DerNode &validity = at(i + 3);
    c.m_notBefore = validity.child(0).time();
    c.m_notAfter = validity.child(1).time();
    const DerNode &subject = at(i + 4);
    c.m_subjectDer = subject.encoded().toByteArray();
    c.m_subject = DistinguishedName::parse(subject);

    const DerNode &spki = at(i + 5);
    const DerNode algorithm = spki.child(0).child(0);
    // Other key types are accepted, but leave modulus and exponent unset.
    if (algorithm.oid() == u"1.2.840.113549.1.1.1") {
        // The BIT STRING wraps a DER structure of its own, modulus then exponent, so it is parsed
        // as a new buffer with offsets from 0.
        const QByteArray key = spki.child(1).bitStringBytes().toByteArray();
        const DerNode rsaKey = DerNode::parse(key);
        c.m_modulus = rsaKey.child(0).integer();
        c.m_publicExponent = rsaKey.child(1).integer();
    }

    // Optional unique identifiers may precede the extensions, which are therefore found by their
    // tag [3] and not by position.
    for (qsizetype e = i + 6; e < tbs.size(); ++e) {
        if (tbs[e].tag() != 0xA3)
            continue;
        for (const auto &extension : tbs[e].child(0).children()) {
            const auto parts = extension.children();
            if (parts.isEmpty())
                throw DerFormatError(u"Element 0 missing"_s, der, extension.offset());
            const QString id = parts.first().oid();
            const bool basicConstraints = id == u"2.5.29.19";
            const bool keyUsage = id == u"2.5.29.15";
            if (!basicConstraints && !keyUsage)
                continue;
            // The value is taken from the end because the critical flag between OID and value is
            // optional.
            const QByteArray value = parts.last().content().toByteArray();
            const DerNode parsed = DerNode::parse(value);
            if (basicConstraints) {
                const auto fields = parsed.isConstructed() ? parsed.children() : QList<DerNode>{};
                // An empty sequence means no CA, as the flag defaults to false. The length test
                // must come before the octet is read.
                c.m_isCa = !fields.isEmpty() && fields[0].tag() == 0x01 && fields[0].length() == 1
                    && fields[0].content()[0] != 0;
            } else {
                const QByteArrayView bits = parsed.bitStringBytes();
                // An empty bit string still sets the field, with no usage allowed, unlike an
                // absent extension, which leaves it unset.
                c.m_keyUsage = KeyUsage{bits.isEmpty() ? quint8(0) : static_cast<quint8>(bits[0])};
            }
        }
    }
    c.m_fingerprint = sha256(der);
    return c;
}

QString X509Certificate::serialHex() const
{
    // The sign is dropped because bigIntToBytes refuses negatives; zero yields no octets, hence
    // the fallback below.
    const QString text = Der::hex(Der::bigIntToBytes(m_serialNumber.abs()));
    return text.isEmpty() ? u"00"_s : text;
}

bool X509Certificate::isValidAt(const DateTime &instant) const
{
    return !instant.isBefore(m_notBefore) && !instant.isAfter(m_notAfter);
}

QString X509Certificate::toString() const
{
    return u"X509Certificate("_s + m_subject.display() + u", "_s + serialHex() + u')';
}

size_t qHash(const X509Certificate &certificate, size_t seed) noexcept
{
    // Agrees with operator==: equal DER bytes have equal fingerprints.
    return qHash(certificate.sha256Fingerprint(), seed);
}

} // namespace ravlo
