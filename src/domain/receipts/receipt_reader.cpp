#include "domain/receipts/receipt_reader.h"

#include "domain/entities/domain_enums.h"
#include "domain/receipts/receipt_codes.h"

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
    explicit Splitter(const QString &text) : m_source(text)
    {
        if (m_source.startsWith(QChar(0xfeff)))
            m_source.remove(0, 1);
        m_text = reinterpret_cast<const char16_t *>(m_source.utf16());
        m_size = m_source.size();
    }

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
        m_pos = m_size;
        fail(u"Unterminated value"_s);
    }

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
        std::optional<QStringList> receipts;
        ++m_pos;
        skipWs();
        while (!atEnd() && m_text[m_pos] != u'}') {
            const qsizetype nameStart = m_pos;
            skipValue();
            QStringView name(m_text + nameStart, m_pos - nameStart);
            if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
                name = name.sliced(1, name.size() - 2);
            const bool isReceipts = name.compare(u"receipts", Qt::CaseInsensitive) == 0;
            skipWs();
            if (atEnd() || m_text[m_pos] != u':')
                fail(u"Expected \":\""_s);
            ++m_pos;
            skipWs();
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

QString textOr(const JsonReader &reader, QStringView key, const QString &fallback = {})
{
    return reader.string(key).value_or(fallback);
}

JsonReader objectOrEmpty(const JsonReader &reader, QStringView key)
{
    if (auto object = reader.object(key))
        return *std::move(object);
    return JsonReader(Json::object());
}

std::optional<Decimal> nonZero(std::optional<Decimal> value)
{
    if (value && value->isZero())
        return std::nullopt;
    return value;
}

ReceiptDiscountDraft discount(const JsonReader &reader)
{
    ReceiptDiscountDraft d;
    d.description = textOr(reader, u"description");
    d.rate = nonZero(reader.decimal(u"rate"));
    d.amount = reader.decimal(u"amount");
    return d;
}

QList<ReceiptDiscountDraft> discounts(const JsonReader &reader, QStringView key)
{
    QList<ReceiptDiscountDraft> list;
    for (const JsonReader &item : reader.objects(key))
        list.append(discount(item));
    return list;
}

std::optional<ReceiptDiscountDraft> optionalDiscount(const JsonReader &reader, QStringView key)
{
    if (auto object = reader.object(key))
        return discount(*object);
    return std::nullopt;
}

ReceiptLineDraft line(const JsonReader &reader, qsizetype number)
{
    ReceiptLineDraft l;
    l.id = u"l"_s + QString::number(number);
    l.internalCode = textOr(reader, u"internalCode");
    l.description = textOr(reader, u"description");
    const auto itemType = reader.string(u"itemType");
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
    for (const JsonReader &tax : reader.objects(u"taxableItems"))
        l.taxes.append(TaxDraft{textOr(tax, u"taxType"), textOr(tax, u"subType"), tax.decimal(u"rate"),
                                tax.decimal(u"amount")});
    return l;
}

template<typename E, typename Parse>
std::optional<E> codeOf(const JsonReader &reader, QStringView key, Parse parse)
{
    const auto text = reader.string(key);
    return text ? parse(*text) : std::nullopt;
}

} // namespace

QStringList ReceiptReader::splitReceipts(const QString &text)
{
    return Splitter(text).split();
}

JsonReader ReceiptReader::read(const QString &json)
{
    const JsonValue value = RawJsonParser::parse(json);
    if (!std::holds_alternative<JsonObject>(value.storage()))
        throw RawJsonFormatError(u"A receipt must be a JSON object"_s, json, -1);
    return JsonReader(toReaderJson(value));
}

ParsedReceipt ReceiptReader::parse(const QString &json)
{
    const JsonReader receipt = read(json);
    const JsonReader header = objectOrEmpty(receipt, u"header");
    const JsonReader documentType = objectOrEmpty(receipt, u"documentType");
    const JsonReader seller = objectOrEmpty(receipt, u"seller");
    const JsonReader buyer = objectOrEmpty(receipt, u"buyer");

    ReceiptDraft draft;
    draft.id = textOr(header, u"uuid");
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
    for (const JsonReader &item : receipt.objects(u"itemData"))
        draft.lines.append(line(item, ++number));
    draft.extraDiscounts = discounts(receipt, u"extraReceiptDiscountData");
    draft.paymentMethod =
        codeOf<PaymentMethod>(receipt, u"paymentMethod", tryParsePaymentMethod).value_or(PaymentMethod::cash);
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
    parsed.totalAmount = textOr(receipt, u"totalAmount", u"0"_s);
    parsed.buyerName = draft.buyer.name;
    parsed.draft = std::move(draft);
    return parsed;
}

} // namespace ravlo
