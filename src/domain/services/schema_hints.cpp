/*
 * Reads text limits and the need for signatures out of a JSON schema, and turns the errors of a
 * schema validation into issues on draft fields. fromSchema starts from the built-in limits, lets
 * a Resolver walk the schema to each mapped field and overwrites the limits it finds. In the other
 * direction, SchemaDocumentValidator validates a finished document and draftPath translates each
 * error's JSON pointer back to a draft path, using the line ids in document order. The address
 * name table serves both directions.
 */
#include "domain/services/schema_hints.h"

#include "core/errors/field_paths.h"
#include "core/json/raw_json_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each pair is the draft's name and then the schema's. They differ in branchId alone, but keep the
// order: fromSchema reads the pairs from left to right and draftPath from right to left.
const QString kAddressParts[][2] = {
    {u"branchId"_s, u"branchID"_s},     {u"country"_s, u"country"_s},
    {u"governate"_s, u"governate"_s},   {u"regionCity"_s, u"regionCity"_s},
    {u"street"_s, u"street"_s},         {u"buildingNumber"_s, u"buildingNumber"_s},
    {u"postalCode"_s, u"postalCode"_s}, {u"floor"_s, u"floor"_s},
    {u"room"_s, u"room"_s},             {u"landmark"_s, u"landmark"_s},
    {u"additionalInformation"_s, u"additionalInformation"_s},
};

// Ties a key of SchemaHints to the place of that field in the schema. In the schema path "*"
// stands for the items of an array.
struct PathMapping
{
    QString draftPath;
    QStringList schemaPath;
};

// The address parts aren't in this list; fromSchema adds them for both parties from kAddressParts.
const std::vector<PathMapping> &pathMap()
{
    static const std::vector<PathMapping> map = {
        {u"internalId"_s, {u"internalID"_s}},
        {u"activityCode"_s, {u"taxpayerActivityCode"_s}},
        {u"purchaseOrderReference"_s, {u"purchaseOrderReference"_s}},
        {u"purchaseOrderDescription"_s, {u"purchaseOrderDescription"_s}},
        {u"salesOrderReference"_s, {u"salesOrderReference"_s}},
        {u"salesOrderDescription"_s, {u"salesOrderDescription"_s}},
        {u"proformaInvoiceNumber"_s, {u"proformaInvoiceNumber"_s}},
        {u"issuer.id"_s, {u"issuer"_s, u"id"_s}},
        {u"issuer.name"_s, {u"issuer"_s, u"name"_s}},
        {u"receiver.id"_s, {u"receiver"_s, u"id"_s}},
        {u"receiver.name"_s, {u"receiver"_s, u"name"_s}},
        {u"lines.*.description"_s, {u"invoiceLines"_s, u"*"_s, u"description"_s}},
        {u"lines.*.itemCode"_s, {u"invoiceLines"_s, u"*"_s, u"itemCode"_s}},
        {u"lines.*.internalCode"_s, {u"invoiceLines"_s, u"*"_s, u"internalCode"_s}},
        {u"lines.*.unitType"_s, {u"invoiceLines"_s, u"*"_s, u"unitType"_s}},
    };
    return map;
}

// Accepts null and gives null for anything that isn't an object, so lookups can be chained without
// a test after each step.
const JsonObject *objectOf(const JsonValue *value)
{
    return value ? std::get_if<JsonObject>(&value->storage()) : nullptr;
}

// Follows "#/..." references from the schema root, at most 16 in a row, and combinators at
// most 16 levels down.
class Resolver
{
public:
    static constexpr int kMaxCombinatorLevels = 16;

    // Keeps a reference to the schema, and the nodes it returns point into that schema, so they
    // stay valid as long as the schema does, even after the resolver is gone.
    explicit Resolver(const JsonObject &root) : m_root(root) {}

    const JsonObject *root() const { return deref(&m_root); }

    // Walks one segment at a time from the root and gives null as soon as a step leads nowhere.
    // {"invoiceLines", "*", "itemCode"} goes to the property invoiceLines, into its "items" and
    // then to the property itemCode.
    const JsonObject *resolve(const QStringList &path) const
    {
        const JsonObject *node = deref(&m_root);
        for (const QString &segment : path) {
            if (!node)
                return nullptr;
            if (segment == u"*") {
                // An "items" that is a list of schemas rather than one object yields null, so no
                // limit is taken from it.
                const JsonObject *items = objectOf(node->find(u"items"));
                node = items ? deref(items) : nullptr;
            } else {
                node = property(node, segment);
            }
        }
        return node;
    }

private:
    const JsonObject *deref(const JsonObject *node) const
    {
        // The cap ends a chain of references that leads back to itself; the node reached by then
        // is returned as it is. A followed reference replaces the node, so keywords written beside
        // "$ref" are not seen.
        for (int followed = 0; node && followed < 16; ++followed) {
            const JsonValue *ref = node->find(u"$ref");
            const auto *text = ref ? std::get_if<QString>(&ref->storage()) : nullptr;
            // A reference in another form, such as one to a separate document, isn't followed and
            // the node stands for itself.
            if (!text || !text->startsWith(u"#/"))
                return node;
            const JsonObject *target = &m_root;
            for (QString segment : text->mid(2).split(u'/')) {
                // The order matters in JSON Pointer: "~01" means "~1". Decoding "~0" first would
                // turn it into "~1" and then wrongly into "/".
                segment.replace(u"~1"_s, u"/"_s).replace(u"~0"_s, u"~"_s);
                target = objectOf(target->find(segment));
                // A path that leads nowhere, or through something other than an object, gives null
                // rather than the last node reached.
                if (!target)
                    return nullptr;
            }
            node = target;
        }
        return node;
    }

    const JsonObject *property(const JsonObject *node, const QString &name) const
    {
        // A new map for each search, because its entries say that this one name wasn't found and
        // mean nothing for another name.
        std::unordered_map<const JsonObject *, int> searched;
        return property(node, name, 0, searched);
    }

    // `searched` holds the shallowest level at which each node was searched without a result:
    // searching it again at that level or deeper cannot find more, which cuts cycles and keeps
    // branching combinators linear.
    const JsonObject *property(const JsonObject *node, const QString &name, int level,
                               std::unordered_map<const JsonObject *, int> &searched) const
    {
        if (level > kMaxCombinatorLevels)
            return nullptr;
        const auto [seen, first] = searched.try_emplace(node, level);
        if (!first) {
            // A shallower visit has more levels left below it, so it may find what a deeper one
            // could not reach. A node first met at level 5 is searched again at level 2, but not
            // at level 7.
            if (seen->second <= level)
                return nullptr;
            seen->second = level;
        }
        if (const JsonObject *properties = objectOf(node->find(u"properties"))) {
            for (const auto &[key, value] : *properties) {
                // Names are compared without regard to case, so the mapping doesn't depend on how
                // a schema spells them. A match that isn't an object, such as true, is passed over
                // and the search goes on.
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    if (const JsonObject *found = objectOf(&value))
                        return deref(found);
                }
            }
        }
        // The node's own properties come first, then the combinators in this order; the first hit
        // wins, and limits from several branches are not merged.
        for (const QStringView combinator : {u"allOf", u"anyOf", u"oneOf"}) {
            const JsonValue *list = node->find(combinator);
            const auto *members = list ? std::get_if<JsonArray>(&list->storage()) : nullptr;
            if (!members)
                continue;
            for (const JsonValue &member : *members) {
                const JsonObject *object = objectOf(&member);
                if (!object)
                    continue;
                const JsonObject *target = deref(object);
                // When the reference of a member can't be resolved, the member itself is searched
                // instead of being dropped.
                if (const JsonObject *found = property(target ? target : object, name, level + 1, searched))
                    return found;
            }
        }
        return nullptr;
    }

    const JsonObject &m_root;
};

// A JSON integer: written without fraction or exponent.
std::optional<int> integerOf(const JsonValue *value)
{
    if (!value)
        return std::nullopt;
    // A value beyond the range of int counts as no limit instead of being cut to a wrong one.
    if (const auto *i = std::get_if<std::int64_t>(&value->storage()))
        return *i >= INT_MIN && *i <= INT_MAX ? std::optional<int>(int(*i)) : std::nullopt;
    if (const auto *raw = std::get_if<RawJsonNumber>(&value->storage())) {
        // The pattern is stricter than toInt, which also takes a leading plus sign or blanks. Too
        // many digits match the pattern but fail in toInt, so both tests are needed.
        static const QRegularExpression integer(u"^-?[0-9]+$"_s);
        bool ok = false;
        const int n = raw->text.toInt(&ok);
        if (ok && integer.match(raw->text).hasMatch())
            return n;
    }
    return std::nullopt;
}

// Accepts ASCII digits alone, so "-1" and "+1" fail. draftPath relies on this: it checks an index
// against its upper bound and not against 0.
bool isWholeNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// Built once and shared, hence const; fromSchema works on a copy. A path without an entry has no
// limit, as with the countries and the receiver's branchId, until a schema supplies one.
const SchemaHints &SchemaHints::defaults()
{
    static const SchemaHints hints{{
        {u"internalId"_s, 50},
        {u"activityCode"_s, 10},
        {u"purchaseOrderReference"_s, 200},
        {u"purchaseOrderDescription"_s, 500},
        {u"salesOrderReference"_s, 200},
        {u"salesOrderDescription"_s, 500},
        {u"proformaInvoiceNumber"_s, 50},
        {u"issuer.id"_s, 30},
        {u"issuer.name"_s, 200},
        {u"receiver.id"_s, 30},
        {u"receiver.name"_s, 100},
        {u"issuer.address.branchId"_s, 50},
        {u"issuer.address.governate"_s, 100},
        {u"issuer.address.regionCity"_s, 100},
        {u"issuer.address.street"_s, 200},
        {u"issuer.address.buildingNumber"_s, 100},
        {u"issuer.address.postalCode"_s, 30},
        {u"issuer.address.floor"_s, 100},
        {u"issuer.address.room"_s, 100},
        {u"issuer.address.landmark"_s, 500},
        {u"issuer.address.additionalInformation"_s, 500},
        {u"receiver.address.governate"_s, 100},
        {u"receiver.address.regionCity"_s, 100},
        {u"receiver.address.street"_s, 200},
        {u"receiver.address.buildingNumber"_s, 100},
        {u"receiver.address.postalCode"_s, 30},
        {u"receiver.address.floor"_s, 100},
        {u"receiver.address.room"_s, 100},
        {u"receiver.address.landmark"_s, 500},
        {u"receiver.address.additionalInformation"_s, 500},
        {u"lines.*.description"_s, 500},
        {u"lines.*.itemCode"_s, 100},
        {u"lines.*.internalCode"_s, 50},
        {u"lines.*.unitType"_s, 30},
    }};
    return hints;
}

// A limit in the schema replaces the built-in one, be it smaller or larger, while a field that the
// schema doesn't limit keeps the default. If internalID has a maxLength of 20, internalId goes
// from 50 to 20.
SchemaHints SchemaHints::fromSchema(const JsonObject &schema)
{
    SchemaHints hints = defaults();
    std::vector<PathMapping> candidates = pathMap();
    for (const QString &party : {u"issuer"_s, u"receiver"_s}) {
        for (const auto &part : kAddressParts)
            candidates.push_back({party + u".address."_s + part[0], {party, u"address"_s, part[1]}});
    }
    const Resolver resolver(schema);
    for (const PathMapping &candidate : candidates) {
        const JsonObject *node = resolver.resolve(candidate.schemaPath);
        if (const auto limit = integerOf(node ? node->find(u"maxLength") : nullptr))
            hints.maxLengths.insert(candidate.draftPath, *limit);
    }
    return hints;
}

// The path is made generic first, so the fields of every line share one entry under "lines.*". An
// empty result means unlimited.
std::optional<int> SchemaHints::maxLength(QStringView path) const
{
    const auto found = maxLengths.constFind(FieldPaths::generic(path));
    if (found == maxLengths.cend())
        return std::nullopt;
    return *found;
}

// The result has three states: true or false when a list of required names was found, and empty
// when the text doesn't settle the matter. Callers should not read empty as false.
std::optional<bool> SchemaHints::requiresSignatures(const QString &schemaText)
{
    if (schemaText.isEmpty())
        return std::nullopt;
    const auto namesSignatures = [](const QString &name) {
        return name.compare(u"signatures", Qt::CaseInsensitive) == 0;
    };
    // Stays empty when parsing fails; the search in the plain text further down then takes over.
    std::optional<JsonValue> parsed;
    try {
        parsed = RawJsonParser::parse(schemaText);
    } catch (const RawJsonFormatError &) {
    }
    if (const JsonObject *schema = parsed ? objectOf(&*parsed) : nullptr) {
        // The resolver is a temporary, which is fine because the root it returns lies in the
        // parsed value. Resolving matters for schemas whose root is just a reference to a
        // definition.
        const JsonObject *root = Resolver(*schema).root();
        const JsonValue *required = root ? root->find(u"required") : nullptr;
        const auto *names = required ? std::get_if<JsonArray>(&required->storage()) : nullptr;
        // A schema that parses but has no such list at its root ends here with an empty result and
        // doesn't go on to the text search.
        if (!names)
            return std::nullopt;
        return std::any_of(names->cbegin(), names->cend(), [&](const JsonValue &name) {
            const auto *text = std::get_if<QString>(&name.storage());
            return text && namesSignatures(*text);
        });
    }
    // Used for text that didn't parse to an object. It takes the first "required" list in the
    // text, up to its closing bracket.
    static const QRegularExpression firstRequired(u"\"required\"\\s*:\\s*\\[([^\\]]*)\\]"_s);
    const QRegularExpressionMatch match = firstRequired.match(schemaText);
    if (!match.hasMatch())
        return std::nullopt;
    // The quotes are part of the search, so a longer name that merely contains the word doesn't
    // match.
    return match.captured(1).contains(u"\"signatures\"", Qt::CaseInsensitive);
}

// The ids are taken in draft order, so the document must list its lines in that order for an index
// in an error to lead to the right line.
std::vector<ValidationIssue> SchemaDocumentValidator::validate(const QString &documentJson, const InvoiceDraft &draft) const
{
    QStringList lineIds;
    lineIds.reserve(draft.lines.size());
    for (const LineDraft &line : draft.lines)
        lineIds.append(line.id);
    return validate(documentJson, lineIds);
}

std::vector<ValidationIssue> SchemaDocumentValidator::validate(const QString &documentJson, const QStringList &lineIds) const
{
    std::vector<ValidationIssue> issues;
    std::vector<JsonSchemaError> errors;
    try {
        errors = m_schema.validate(RawJsonParser::parse(documentJson));
    } catch (const RawJsonFormatError &e) {
        // Text that isn't JSON can't be checked against the schema, so the parser's message
        // becomes the single issue, on the document as a whole.
        issues.push_back({u"document"_s, IssueCode::schemaViolation, IssueSeverity::error, {{u"message"_s, e.message()}}});
        return issues;
    }
    // Depends on the wording of the validator's messages. The word boundary keeps a longer
    // property name that merely starts with "signatures" from matching.
    static const QRegularExpression missingSignatures(u"^required prop missing: signatures\\b"_s,
                                                      QRegularExpression::CaseInsensitiveOption);
    for (const JsonSchemaError &error : errors) {
        // Errors about signatures are dropped in both forms, inside the list and for its absence,
        // so a document that isn't signed yet can be checked for everything else.
        if (error.instancePath.toLower().startsWith(u"#/signatures"))
            continue;
        if (missingSignatures.match(error.message).hasMatch())
            continue;
        issues.push_back({draftPath(error.instancePath, error.message, lineIds), IssueCode::schemaViolation,
                          IssueSeverity::error, {{u"message"_s, error.message}}});
    }
    return issues;
}

QString SchemaDocumentValidator::draftPath(const QString &instancePath, const QString &message, const QStringList &lineIds)
{
    QString pointer = instancePath;
    if (pointer.startsWith(u'#'))
        pointer.remove(0, 1);
    QStringList segments = pointer.split(u'/', Qt::SkipEmptyParts);
    static const QRegularExpression missing(u"required prop missing: ([A-Za-z0-9_]+)"_s);
    // An error about a missing property points to the object that lacks it. Adding the name leads
    // to the field itself: "#/invoiceLines/0" with a missing itemCode becomes the item code of the
    // first line.
    if (const auto match = missing.match(message); match.hasMatch())
        segments.append(match.captured(1));
    if (segments.isEmpty())
        return u"document"_s;

    const QString first = segments[0].toLower();
    // An address part gets the draft's spelling: "#/issuer/address/branchID" becomes
    // "issuer.address.branchId". A part that isn't in the table ends at "issuer.address". An error
    // on the party alone has one segment and falls through to "document".
    if ((first == u"issuer" || first == u"receiver") && segments.size() >= 2) {
        if (segments[1].toLower() == u"address" && segments.size() >= 3) {
            const QString part = segments[2].toLower();
            for (const auto &mapping : kAddressParts) {
                if (mapping[1].toLower() == part)
                    return first + u".address."_s + mapping[0];
            }
        }
        return first + u'.' + segments[1];
    }
    if (first == u"invoicelines" && segments.size() >= 2) {
        // Digits are checked before the conversion, and the conversion itself clears ok when the
        // number is too large. Such an index, or one past the known lines, is reported on "lines"
        // as a whole.
        bool ok = isWholeNumber(segments[1]);
        const qsizetype index = ok ? segments[1].toLongLong(&ok) : -1;
        if (!ok || index >= lineIds.size())
            return u"lines"_s;
        const QString line = u"lines."_s + lineIds[index];
        if (segments.size() == 2)
            return line;
        const QString third = segments[2].toLower();
        QString field = segments[2];
        // The schema nests values that a draft line holds flat.
        // "#/invoiceLines/0/unitValue/currencyExchangeRate" becomes exchangeRate on that line, and
        // the other amounts in unitValue lead to unitPrice. For a tax the index is kept and what
        // follows it is dropped: "taxableItems/1/rate" becomes "taxes.1".
        if (segments.size() >= 4) {
            const QString fourth = segments[3].toLower();
            if (third == u"unitvalue")
                field = fourth == u"currencysold" ? u"currencySold"_s
                        : fourth == u"currencyexchangerate" ? u"exchangeRate"_s
                                                            : u"unitPrice"_s;
            else if (third == u"discount")
                field = fourth == u"rate" ? u"discountRate"_s : u"discountAmount"_s;
            else if (third == u"taxableitems")
                field = u"taxes."_s + segments[3];
        }
        return line + u'.' + field;
    }
    // The schema names are in lower case because they are compared with the lowered first segment;
    // an entry with capitals would not match. Names without an entry, such as
    // purchaseOrderReference, are reported on "document".
    static const std::pair<QStringView, QStringView> kDocumentFields[] = {
        {u"internalid", u"internalId"},
        {u"taxpayeractivitycode", u"activityCode"},
        {u"datetimeissued", u"dateTimeIssued"},
        {u"references", u"references"},
        {u"servicedeliverydate", u"serviceDeliveryDate"},
        {u"documenttypeversion", u"documentVersion"},
        {u"documenttype", u"documentType"},
    };
    for (const auto &[schemaName, draftName] : kDocumentFields) {
        if (first == schemaName)
            return draftName.toString();
    }
    return u"document"_s;
}

} // namespace ravlo
