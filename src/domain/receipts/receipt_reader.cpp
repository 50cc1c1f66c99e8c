/*
 * Cuts a text into single receipts and reads each into a draft with its identifying facts.
 * Splitter walks the characters without building a tree, so every piece keeps its exact spelling.
 * parse() and facts() read the raw parser's tree in place through ReceiptFields, while read() and
 * parseThroughReader() first convert it for JsonReader. The mapping functions are templates over
 * the reader, so both roads run the same code, and ReceiptFields has to answer lookups as
 * JsonReader does for the results to agree. ReceiptFields only points into the tree, which must
 * outlive it.
 */
#include "domain/receipts/receipt_reader.h"

#include "core/json/eta_date_time.h"
#include "core/json/white_space.h"
#include "domain/entities/domain_enums.h"
#include "domain/receipts/receipt_codes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// Finds the receipts of a file by walking its text. It checks no more than it must: bracket
// levels, strings and member names of the outer object.
class Splitter
{
public:
    // The byte order mark is removed from the member copy before the pointer and size are taken
    // from it. m_source must not be changed afterwards, or m_text could point at freed memory.
    // Positions reported by fail() count from after the mark.
    explicit Splitter(const QString &text) : m_source(text)
    {
        if (m_source.startsWith(QChar(0xfeff)))
            m_source.remove(0, 1);
        m_text = reinterpret_cast<const char16_t *>(m_source.utf16());
        m_size = m_source.size();
    }

    // An array gives its elements, an object is left to objectReceipts(), and any other first
    // character is refused. The walk ends with the outer value; what follows it is not read.
    QStringList split()
    {
        skipWs();
        if (atEnd())
            fail(u"Empty JSON"_s);
        if (m_text[m_pos] == u'[')
            return elements();
        if (m_text[m_pos] != u'{')
            fail(u"Expected an object"_s);
        return objectReceipts();
    }

private:
    [[noreturn]] void fail(const QString &message) const { throw RawJsonFormatError(message, m_source, m_pos); }

    bool atEnd() const { return m_pos >= m_size; }

    static bool isWs(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

    void skipWs()
    {
        while (m_pos < m_size && isWs(m_text[m_pos]))
            ++m_pos;
    }

    // The comma is optional and at most one is taken, so a trailing comma adds no element and a
    // missing one does not join two.
    void skipComma()
    {
        skipWs();
        if (!atEnd() && m_text[m_pos] == u',') {
            ++m_pos;
            skipWs();
        }
    }

    // From the opening quote to just after the closing one.
    void skipString()
    {
        ++m_pos;
        while (m_pos < m_size) {
            const char16_t c = m_text[m_pos];
            if (c == u'\\') {
                m_pos += 2;
                continue;
            }
            ++m_pos;
            if (c == u'"')
                return;
        }
        // The step of two can overshoot when the text ends in a backslash; setting the position
        // back to the size keeps the reported one within the text.
        m_pos = m_size;
        fail(u"Unterminated value"_s);
    }

    // Leaves the position just after the value. objectReceipts() also uses it for member names,
    // which are walked like any other value.
    void skipValue()
    {
        skipWs();
        if (atEnd())
            fail(u"Unexpected end"_s);
        const char16_t first = m_text[m_pos];
        if (first == u'"') {
            skipString();
            return;
        }
        if (first == u'{' || first == u'[') {
            // Opening and closing brackets of either kind are not told apart.
            qsizetype depth = 0;
            while (m_pos < m_size) {
                const char16_t c = m_text[m_pos];
                if (c == u'"') {
                    skipString();
                    continue;
                }
                ++m_pos;
                if (c == u'{' || c == u'[') {
                    ++depth;
                } else if (c == u'}' || c == u']') {
                    if (--depth == 0)
                        return;
                }
            }
            fail(u"Unterminated value"_s);
        }
        // A number or literal runs up to the next delimiter, which is left for the caller to
        // consume. Its spelling is not checked here; that happens when the piece is parsed.
        while (m_pos < m_size) {
            const char16_t c = m_text[m_pos];
            if (c == u',' || c == u'}' || c == u']' || isWs(c))
                return;
            ++m_pos;
        }
    }

    // The elements of the array whose "[" is at the current position, each exactly as written.
    QStringList elements()
    {
        QStringList result;
        ++m_pos;
        skipWs();
        while (!atEnd() && m_text[m_pos] != u']') {
            // White space has been skipped on both sides of this point, so the slice holds the
            // value alone: [ {"a":1} , {"b":2} ] gives {"a":1} and {"b":2}.
            const qsizetype start = m_pos;
            if (m_text[m_pos] == u'}')
                fail(u"Unexpected \"}\""_s); // nothing would consume it
            skipValue();
            result.append(m_source.sliced(start, m_pos - start));
            skipComma();
        }
        if (!atEnd())
            ++m_pos; // the "]"
        return result;
    }

    QStringList objectReceipts()
    {
        const qsizetype start = m_pos;
        // Being optional, it tells an empty list from no list: {"receipts":[]} gives no receipts
        // at all, while {"a":1} is itself taken as one receipt.
        std::optional<QStringList> receipts;
        ++m_pos;
        skipWs();
        while (!atEnd() && m_text[m_pos] != u'}') {
            const qsizetype nameStart = m_pos;
            skipValue();
            // The name is compared as it is spelled, without decoding escapes, and its quotes are
            // cut off only when both are there.
            QStringView name(m_text + nameStart, m_pos - nameStart);
            if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
                name = name.sliced(1, name.size() - 2);
            const bool isReceipts = name.compare(u"receipts", Qt::CaseInsensitive) == 0;
            skipWs();
            if (atEnd() || m_text[m_pos] != u':')
                fail(u"Expected \":\""_s);
            ++m_pos;
            skipWs();
            // A "receipts" member that is not an array is passed over like any other, so the outer
            // object then counts as the receipt. If several arrays have that name, the last one is
            // used.
            if (isReceipts && !atEnd() && m_text[m_pos] == u'[')
                receipts = elements();
            else
                skipValue();
            skipComma();
        }
        if (receipts)
            return *receipts;
        if (atEnd())
            fail(u"Unterminated value"_s);
        // The position is on the closing brace, and the 1 brings it into the slice: with the start
        // at 2 and the brace at 9, the 8 characters from 2 to 9 are taken. This is why the end of
        // the text has to be ruled out first.
        return {m_source.sliced(start, m_pos + 1 - start)};
    }

    QString m_source;
    const char16_t *m_text = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
};

// The decoded form JsonReader reads, with every number turned into its text.
Json toReaderJson(const JsonValue &value)
{
    // The result owns copies of all keys and texts, so it does not depend on the tree it was made
    // from. The recursion goes as deep as that tree.
    return std::visit(
        [](const auto &v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return Json();
            } else if constexpr (std::is_same_v<T, bool>) {
                return Json(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return Json(std::to_string(v));
            } else if constexpr (std::is_same_v<T, Decimal>) {
                return Json(v.toPlainString());
            } else if constexpr (std::is_same_v<T, RawJsonNumber>) {
                // Keeping numbers as text preserves their spelling: 1.50 stays 1.50, where a
                // double would lose the final zero.
                return Json(v.text.toStdString());
            } else if constexpr (std::is_same_v<T, QString>) {
                return Json(v.toStdString());
            } else if constexpr (std::is_same_v<T, JsonObject>) {
                Json object = Json::object();
                // Keys are unique already (the parser keeps the last of repeated keys), so the
                // members are appended without the ordered map's linear search.
                auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
                members.reserve(v.size());
                for (const auto &[key, member] : v)
                    members.emplace_back(key.toStdString(), toReaderJson(member));
                return object;
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                Json array = Json::array();
                auto &items = array.get_ref<Json::array_t &>();
                items.reserve(v.size());
                for (const auto &item : v)
                    items.push_back(toReaderJson(item));
                return array;
            } else {
                // The raw parser yields neither doubles nor values without a JSON form.
                return Json();
            }
        },
        value.storage());
}

// Reads a receipt where the raw parser left it, by JsonReader's rules over the tree that read()
// builds: a key is found exactly, else in any letter case (the last such member); null counts as
// missing; numbers are their text as written; texts take the same trip through UTF-8. An object
// held inside a text is decoded by JsonReader itself, and read through it from there on.
class ReceiptFields
{
public:
    // Borrows the object: the pointer must not be null and the tree must outlive this reader and
    // its copies.
    explicit ReceiptFields(const JsonObject *object) : m_object(object) {}
    // Owns its reader. Once m_reader is set, the lookups go through it and m_object stays unused.
    explicit ReceiptFields(JsonReader reader) : m_reader(std::move(reader)) {}

    // Null, objects and arrays have no text and give nothing; a number gives its digits as written
    // and a boolean the word.
    std::optional<QString> string(QStringView key) const
    {
        if (m_reader)
            return m_reader->string(key);
        const JsonValue *v = value(key);
        if (!v)
            return std::nullopt;
        if (const auto *text = std::get_if<QString>(&v->storage()))
            return throughUtf8(*text);
        if (const auto *number = std::get_if<RawJsonNumber>(&v->storage()))
            return number->text;
        if (const auto *flag = std::get_if<bool>(&v->storage()))
            return *flag ? u"true"_s : u"false"_s;
        return std::nullopt;
    }

    // A quoted "12.50" and a bare 12.50 reach the parser as the same text, so both give the same
    // amount.
    std::optional<Decimal> decimal(QStringView key) const
    {
        if (m_reader)
            return m_reader->decimal(key);
        // A boolean's text is no number, so the member's text serves every kind of member.
        const std::optional<QString> text = string(key);
        return text ? Decimal::parse(trimmedText(*text).toString()) : std::nullopt;
    }

    std::optional<DateTime> dateTime(QStringView key) const { return parseEtaDateTime(string(key)); }

    std::optional<ReceiptFields> object(QStringView key) const
    {
        if (m_reader) {
            if (auto nested = m_reader->object(key))
                return ReceiptFields(*std::move(nested));
            return std::nullopt;
        }
        const JsonValue *v = value(key);
        if (!v)
            return std::nullopt;
        if (const auto *object = std::get_if<JsonObject>(&v->storage()))
            return ReceiptFields(object);
        // An object encoded as a text: rare, and decoded as JsonReader decodes it.
        if (const auto *text = std::get_if<QString>(&v->storage())) {
            // The bytes need a named local because the string_view passed on only points into
            // them.
            const QByteArray utf8 = text->toUtf8();
            if (auto nested = JsonReader::tryFromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
                return ReceiptFields(*std::move(nested));
        }
        return std::nullopt;
    }

    // A member that is missing or not an array gives an empty list, and elements that are not
    // objects are skipped. The order of the rest is kept, which decides the line numbers in
    // parseFrom.
    std::vector<ReceiptFields> objects(QStringView key) const
    {
        std::vector<ReceiptFields> fields;
        if (m_reader) {
            for (JsonReader &nested : m_reader->objects(key))
                fields.emplace_back(std::move(nested));
            return fields;
        }
        const JsonValue *v = value(key);
        const auto *array = v ? std::get_if<JsonArray>(&v->storage()) : nullptr;
        if (!array)
            return fields;
        fields.reserve(array->size());
        for (const JsonValue &element : *array) {
            if (const auto *object = std::get_if<JsonObject>(&element.storage()))
                fields.emplace_back(object);
        }
        return fields;
    }

private:
    static bool isAscii(QStringView text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    }

    static char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

    // Whether `name` in lower case is `key` in lower case; `key` is ASCII.
    static bool lowersAlike(QStringView name, QStringView key)
    {
        // This test has to come before the one on length, as a character outside ASCII can lower
        // to an ASCII letter or to more than one unit. The Kelvin sign U+212A, for one, becomes a
        // plain k.
        if (!isAscii(name))
            return name.toString().toLower() == key.toString().toLower();
        // Lowering ASCII never changes the length, so unequal lengths settle the matter without a
        // copy or a loop. This matters because value() may compare the key with every member.
        if (name.size() != key.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (asciiLower(name[i].unicode()) != asciiLower(key[i].unicode()))
                return false;
        }
        return true;
    }

    // A text as JsonReader hands it out: through UTF-8 and back, which changes only a lone
    // surrogate, so texts without any are given as they are.
    static QString throughUtf8(const QString &text)
    {
        // Well-formed pairs are caught by this test too; they make the trip and come back
        // unchanged, so the only cost is the conversion.
        const bool surrogate = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
        return surrogate ? QString::fromUtf8(text.toUtf8()) : text;
    }

    const JsonValue *value(QStringView key) const
    {
        // An exact member holding null does not end the search. With "uuid": null followed by
        // "UUID": "x", a lookup of uuid gives x.
        if (const JsonValue *exact = m_object->find(key); exact && !exact->isNull())
            return exact;
        const JsonValue *found = nullptr;
        // There is no early exit, because the last match counts. If that last one is null the
        // answer is nothing, even when an earlier match had a value.
        for (const auto &[name, member] : *m_object) {
            if (lowersAlike(name, key))
                found = &member;
        }
        return found && !found->isNull() ? found : nullptr;
    }

    const JsonObject *m_object = nullptr;
    std::optional<JsonReader> m_reader;
};

const JsonObject &emptyObject()
{
    // It must be static because ReceiptFields keeps only its address; a local object would be gone
    // by the time the reader is used.
    static const JsonObject empty;
    return empty;
}

// The fallback stands in only for a member without a text. One that is present but empty stays
// empty, so "currency": "" does not become EGP.
template<typename Reader>
QString textOr(const Reader &reader, QStringView key, const QString &fallback = {})
{
    return reader.string(key).value_or(fallback);
}

// This and the JsonReader overload below let the templates call one name for either reader. A
// missing part of the receipt then reads as an object without members, and its fields take their
// defaults.
ReceiptFields objectOrEmpty(const ReceiptFields &reader, QStringView key)
{
    if (auto object = reader.object(key))
        return *std::move(object);
    return ReceiptFields(&emptyObject());
}

JsonReader objectOrEmpty(const JsonReader &reader, QStringView key)
{
    if (auto object = reader.object(key))
        return *std::move(object);
    return JsonReader(Json::object());
}

// Treats a written zero like a missing member. It is applied to discount rates, the exchange rate
// and the value difference; amounts and tax rates are read without it and keep their zero.
std::optional<Decimal> nonZero(std::optional<Decimal> value)
{
    if (value && value->isZero())
        return std::nullopt;
    return value;
}

template<typename Reader>
ReceiptDiscountDraft readerDiscount(const Reader &reader)
{
    ReceiptDiscountDraft d;
    d.description = textOr(reader, u"description");
    d.rate = nonZero(reader.decimal(u"rate"));
    d.amount = reader.decimal(u"amount");
    return d;
}

template<typename Reader>
QList<ReceiptDiscountDraft> discounts(const Reader &reader, QStringView key)
{
    QList<ReceiptDiscountDraft> list;
    for (const Reader &item : reader.objects(key))
        list.append(readerDiscount(item));
    return list;
}

// Presence is what counts: an empty object still gives a discount, with its fields unset, while a
// missing member gives none.
template<typename Reader>
std::optional<ReceiptDiscountDraft> optionalDiscount(const Reader &reader, QStringView key)
{
    if (auto object = reader.object(key))
        return readerDiscount(*object);
    return std::nullopt;
}

template<typename Reader>
ReceiptLineDraft line(const Reader &reader, qsizetype number)
{
    ReceiptLineDraft l;
    // The id comes from the line's place in the receipt, not from the file: the first line is l1,
    // the second l2.
    l.id = u"l"_s + QString::number(number);
    l.internalCode = textOr(reader, u"internalCode");
    l.description = textOr(reader, u"description");
    const auto itemType = reader.string(u"itemType");
    // A missing type and an unknown one both end as egs. The text is tested first because the
    // parse function needs one to work on.
    l.itemType = (itemType ? tryParseItemType(*itemType) : std::nullopt).value_or(ItemType::egs);
    l.itemCode = textOr(reader, u"itemCode");
    l.unitType = textOr(reader, u"unitType", u"EA"_s);
    l.quantity = reader.decimal(u"quantity");
    l.unitPrice = reader.decimal(u"unitPrice");
    l.commercialDiscounts = discounts(reader, u"commercialDiscountData");
    l.itemDiscounts = discounts(reader, u"itemDiscountData");
    l.additionalCommercialDiscount = optionalDiscount(reader, u"additionalCommercialDiscount");
    l.additionalItemDiscount = optionalDiscount(reader, u"additionalItemDiscount");
    l.valueDifference = nonZero(reader.decimal(u"valueDifference"));
    for (const Reader &tax : reader.objects(u"taxableItems"))
        l.taxes.append(TaxDraft{textOr(tax, u"taxType"), textOr(tax, u"subType"), tax.decimal(u"rate"),
                                tax.decimal(u"amount")});
    return l;
}

// E stands first because it appears only in the return type and has to be named in the call; the
// other two are deduced. Missing and unknown codes both give nothing, and the caller decides
// whether that becomes a default, as for the payment method, or stays unset, as for the delivery
// mode.
template<typename E, typename Reader, typename Parse>
std::optional<E> codeOf(const Reader &reader, QStringView key, Parse parse)
{
    const auto text = reader.string(key);
    return text ? parse(*text) : std::nullopt;
}

// The text in `json` is not read here, only stored with the result, so it must be the text the
// reader was made from.
template<typename Reader>
ParsedReceipt parseFrom(const Reader &receipt, const QString &json)
{
    const Reader header = objectOrEmpty(receipt, u"header");
    const Reader documentType = objectOrEmpty(receipt, u"documentType");
    const Reader seller = objectOrEmpty(receipt, u"seller");
    const Reader buyer = objectOrEmpty(receipt, u"buyer");

    ReceiptDraft draft;
    draft.id = textOr(header, u"uuid");
    // An unknown code reads as a sale in the draft, while typeCode further down keeps the text as
    // it was written.
    draft.type = codeOf<ReceiptType>(documentType, u"receiptType", tryParseReceiptType).value_or(ReceiptType::sale);
    draft.currency = textOr(header, u"currency", u"EGP"_s);
    draft.exchangeRate = nonZero(header.decimal(u"exchangeRate"));
    draft.orderNameCode = textOr(header, u"sOrderNameCode");
    draft.deliveryMode = codeOf<DeliveryMode>(header, u"orderdeliveryMode", tryParseDeliveryMode);
    draft.grossWeight = header.decimal(u"grossWeight");
    draft.netWeight = header.decimal(u"netWeight");
    draft.referenceUuid = textOr(header, u"referenceUUID");
    draft.returnReason = codeOf<ReturnReason>(header, u"documentUseReason", tryParseReturnReason);
    draft.salesIssuedDateTime = header.dateTime(u"salesIssuedDateTime");
    draft.buyer.type = codeOf<PartyType>(buyer, u"type", tryParsePartyType).value_or(PartyType::person);
    draft.buyer.id = textOr(buyer, u"id");
    draft.buyer.name = textOr(buyer, u"name");
    draft.buyer.mobileNumber = textOr(buyer, u"mobileNumber");
    draft.buyer.paymentNumber = textOr(buyer, u"paymentNumber");
    qsizetype number = 0;
    // The count is raised before use, so numbering starts at 1.
    for (const Reader &item : receipt.objects(u"itemData"))
        draft.lines.append(line(item, ++number));
    draft.extraDiscounts = discounts(receipt, u"extraReceiptDiscountData");
    draft.paymentMethod =
        codeOf<PaymentMethod>(receipt, u"paymentMethod", tryParsePaymentMethod).value_or(PaymentMethod::cash);
    // Unlike the header or the buyer, these two parts stay unset when missing, so the draft can
    // tell "none given" from "given without values".
    if (const auto contractor = receipt.object(u"contractor"))
        draft.contractor = ContractorDraft{textOr(*contractor, u"name"), contractor->decimal(u"amount"),
                                           contractor->decimal(u"rate")};
    if (const auto beneficiary = receipt.object(u"beneficiary"))
        draft.beneficiary = BeneficiaryDraft{beneficiary->decimal(u"amount"), beneficiary->decimal(u"rate")};

    ParsedReceipt parsed;
    parsed.json = json;
    parsed.uuid = draft.id;
    parsed.previousUuid = textOr(header, u"previousUUID");
    parsed.referenceUuid = draft.referenceUuid;
    parsed.referenceOldUuid = textOr(header, u"referenceOldUUID");
    parsed.receiptNumber = textOr(header, u"receiptNumber");
    parsed.dateTimeIssued = header.dateTime(u"dateTimeIssued");
    parsed.typeCode = textOr(documentType, u"receiptType");
    parsed.posSerial = textOr(seller, u"deviceSerialNumber");
    parsed.sellerRin = textOr(seller, u"rin");
    parsed.currency = draft.currency;
    // The total stays a text, so 100.00 keeps its two decimals; a receipt without one gets 0.
    parsed.totalAmount = textOr(receipt, u"totalAmount", u"0"_s);
    parsed.buyerName = draft.buyer.name;
    // The move has to come last, because the uuid, currency, reference and buyer name above are
    // copied out of the draft.
    parsed.draft = std::move(draft);
    return parsed;
}

// What parseFrom reads of the facts, and nothing of the lines.
template<typename Reader>
ReceiptFacts factsFrom(const Reader &receipt)
{
    // The keys and defaults here must stay equal to those in parseFrom, since ReceiptFacts::of
    // takes the same facts from a parsed receipt. A receipt without a currency, for example, has
    // to give EGP on both roads.
    const Reader header = objectOrEmpty(receipt, u"header");
    ReceiptFacts facts;
    facts.previousUuid = textOr(header, u"previousUUID");
    facts.referenceUuid = textOr(header, u"referenceUUID");
    facts.referenceOldUuid = textOr(header, u"referenceOldUUID");
    facts.receiptNumber = textOr(header, u"receiptNumber");
    facts.typeCode = textOr(objectOrEmpty(receipt, u"documentType"), u"receiptType");
    facts.currency = textOr(header, u"currency", u"EGP"_s);
    facts.buyerName = textOr(objectOrEmpty(receipt, u"buyer"), u"name");
    facts.paymentMethod =
        codeOf<PaymentMethod>(receipt, u"paymentMethod", tryParsePaymentMethod).value_or(PaymentMethod::cash);
    return facts;
}

// The raw parser's tree of a receipt, which must be an object.
JsonValue receiptTree(const QString &json)
{
    JsonValue value = RawJsonParser::parse(json);
    // An array or a bare value can be valid JSON and still be no receipt. No single place in the
    // text is at fault then, hence the position of -1.
    if (!std::holds_alternative<JsonObject>(value.storage()))
        throw RawJsonFormatError(u"A receipt must be a JSON object"_s, json, -1);
    return value;
}

} // namespace

QStringList ReceiptReader::splitReceipts(const QString &text)
{
    return Splitter(text).split();
}

JsonReader ReceiptReader::read(const QString &json)
{
    return JsonReader(toReaderJson(receiptTree(json)));
}

ParsedReceipt ReceiptReader::parse(const QString &json)
{
    // The tree needs a name here, because the reader on the next line points into it for as long
    // as parseFrom runs. The result holds its own values and does not need the tree.
    const JsonValue tree = receiptTree(json);
    return parseFrom(ReceiptFields(&std::get<JsonObject>(tree.storage())), json);
}

// Gives the result by way of JsonReader, at the cost of converting the whole tree first; parse()
// reads the tree directly.
ParsedReceipt ReceiptReader::parseThroughReader(const QString &json)
{
    return parseFrom(read(json), json);
}

// Takes a tree the caller already has, which saves parsing the text again. The object is only
// needed during the call.
ReceiptFacts ReceiptReader::facts(const JsonObject &receipt)
{
    return factsFrom(ReceiptFields(&receipt));
}

ReceiptFacts ReceiptFacts::of(const ParsedReceipt &parsed)
{
    // The values are matched to the fields by position, so this order must follow the declaration
    // of ReceiptFacts. Most of them are texts, and swapping two would still compile.
    return ReceiptFacts{parsed.previousUuid, parsed.referenceUuid, parsed.referenceOldUuid, parsed.receiptNumber,
                        parsed.typeCode,     parsed.currency,      parsed.buyerName,        parsed.draft.paymentMethod};
}

} // namespace ravlo
