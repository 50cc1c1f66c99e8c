// Receipt import on arbitrary bytes: splitting, reading and the display view either succeed or
// throw the format error, never anything else. A file that is valid JSON as an array (or an object)
// must split, and each piece of an array must be the very element the parser sees there. Reading a
// receipt in place and reading it through JsonReader agree.
#include "core/json/raw_json_parser.h"
#include "domain/receipts/receipt_content.h"
#include "domain/receipts/receipt_reader.h"

#include <cstdint>
#include <cstdlib>
#include <variant>

using namespace ravlo;

namespace {

void checkPosition(const RawJsonFormatError &e)
{
    if (e.position() < -1 || e.position() > e.source().size())
        std::abort();
}

void readReceipt(const QString &receipt)
{
    try {
        const ParsedReceipt parsed = ReceiptReader::parse(receipt);
        if (parsed.json != receipt || parsed.draft.id != parsed.uuid)
            std::abort();
        // Reading in place must give what the reading through JsonReader gives.
        if (!(parsed == ReceiptReader::parseThroughReader(receipt)))
            std::abort();
        ReceiptContent::fromJson(receipt);
    } catch (const RawJsonFormatError &e) {
        checkPosition(e);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    std::optional<JsonValue> whole;
    try {
        whole = RawJsonParser::parse(text);
    } catch (const RawJsonFormatError &) {
    }
    const auto *array = whole ? std::get_if<JsonArray>(&whole->storage()) : nullptr;
    const bool isObject = whole && std::holds_alternative<JsonObject>(whole->storage());

    QStringList receipts;
    try {
        receipts = ReceiptReader::splitReceipts(text);
    } catch (const RawJsonFormatError &e) {
        checkPosition(e);
        if (array || isObject)
            std::abort();
        return 0;
    }
    if (array) {
        if (qsizetype(array->size()) != receipts.size())
            std::abort();
        for (qsizetype i = 0; i < receipts.size(); ++i) {
            if (!(RawJsonParser::parse(receipts[i]) == (*array)[std::size_t(i)]))
                std::abort();
        }
    }
    for (const QString &receipt : receipts) {
        if (!text.contains(receipt))
            std::abort();
        readReceipt(receipt);
    }
    return 0;
}
