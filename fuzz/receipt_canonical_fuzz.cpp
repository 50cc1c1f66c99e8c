// The receipt's canonical form on arbitrary text: it either gives a form or throws its format error
// with a position inside the text. A text that the raw parser accepts (within the nesting limit)
// must have a canonical form, and a text whose UUID was computed must validate against itself
// once the UUID is written into a string of it.
#include "core/json/raw_json_parser.h"
#include "domain/receipts/receipt_hash.h"

#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString uuid;
    try {
        uuid = ReceiptHash::uuidOf(text);
    } catch (const RawJsonFormatError &e) {
        if (e.position() < 0 || e.position() > e.source().size() || e.source() != text)
            std::abort();
        bool parses = true;
        try {
            RawJsonParser::parse(text);
        } catch (const RawJsonFormatError &) {
            parses = false;
        }
        // Only member names are decoded strictly; the raw parser lets raw control characters
        // in names pass, and accepts a leading byte-order mark.
        if (parses && !e.message().startsWith(u"Control character") && !text.startsWith(QChar(0xfeff)))
            std::abort();
        return 0;
    }
    if (!ReceiptHash::looksLikeUuid(uuid) || uuid != uuid.toLower())
        std::abort();
    // The walk ignores white space between tokens.
    if (ReceiptHash::uuidOf(u' ' + text + u'\n') != uuid)
        std::abort();
    // The first empty string value stands for the receipt's "uuid" member.
    QString filled = text;
    const qsizetype empty = filled.indexOf(QStringLiteral(":\"\""));
    if (empty >= 0) {
        filled.insert(empty + 2, uuid);
        if (!ReceiptHash::isValid(filled, uuid))
            std::abort();
    }
    return 0;
}
