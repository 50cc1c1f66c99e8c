/*
 * Compiles a JSON Schema into a flat vector of nodes that point to each other by index, then
 * checks documents against those nodes. Compiler walks the schema from the root, giving each
 * schema position one node keyed by its JSON Pointer, then resolves the references it queued and
 * refuses cycles that would never move down the document. Validator walks the document and the
 * nodes together, starting at node 0, which is the root. With an error list it carries on after a
 * failure and collects; without one it stops at the first. Both CompiledSchema::compile overloads
 * end in Compiler, and validate and isValid differ only in passing Validator a list or nullptr.
 */
#include "core/json/json_schema.h"

#include "core/json/raw_json_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The base class is initialised first, so it still reads both strings before the members move them
// away. The text of what() has the form "unknown type at #/type".
JsonSchemaCompileError::JsonSchemaCompileError(QString message, QString schemaPath)
    : std::runtime_error(QString(message + u" at "_s + schemaPath).toStdString()), m_message(std::move(message)),
      m_schemaPath(std::move(schemaPath))
{
}

namespace {

// Each type has its own bit so that a list of types is their union: ["string", "null"] gives 32 |
// 1 = 33. A set of 0 means no restriction.
enum TypeBit : unsigned {
    kNull = 1,
    kBoolean = 2,
    kObject = 4,
    kArray = 8,
    kNumber = 16,
    kString = 32,
    kInteger = 64,
};

// Used in both directions: typeBits looks up a bit by name, and typeNames lists names in this
// order for messages.
const std::pair<QStringView, unsigned> kTypeNames[] = {
    {u"null", kNull},       {u"boolean", kBoolean}, {u"object", kObject},   {u"array", kArray},
    {u"number", kNumber},   {u"string", kString},   {u"integer", kInteger},
};

QString escapePointerSegment(QString segment)
{
    // The tilde must go first. "a/b~c" becomes "a/b~0c" and then "a~1b~0c"; in the other order the
    // tilde of a fresh "~1" would itself be escaped to "~01".
    return segment.replace(u'~', u"~0"_s).replace(u'/', u"~1"_s);
}

// A number of a schema or a document as an exact decimal; none for a value too large for one.
std::optional<Decimal> numberOf(const JsonValue &value)
{
    const auto &s = value.storage();
    if (const auto *i = std::get_if<std::int64_t>(&s))
        return Decimal(static_cast<long long>(*i));
    if (const auto *d = std::get_if<Decimal>(&s))
        return *d;
    if (const auto *r = std::get_if<RawJsonNumber>(&s))
        return Decimal::parse(r->text);
    // A double ends up here along with the non-numbers, so a schema that holds one as a bound or a
    // length is refused by bound or count.
    return std::nullopt;
}

// Judges by storage alone, without parsing, so it is also true for a raw number that numberOf
// cannot turn into a Decimal. jsonEquals depends on that to reach its fallback.
bool isNumber(const JsonValue &value)
{
    const auto &s = value.storage();
    return std::holds_alternative<std::int64_t>(s) || std::holds_alternative<Decimal>(s)
           || std::holds_alternative<RawJsonNumber>(s);
}

// JSON equality: numbers by value (1 equals 1.0), objects regardless of member order.
bool jsonEquals(const JsonValue &a, const JsonValue &b)
{
    if (isNumber(a) && isNumber(b)) {
        const auto x = numberOf(a);
        const auto y = numberOf(b);
        if (x && y)
            return *x == *y;
        // At least one side has no Decimal form, so the values are compared as they are stored.
        return a == b;
    }
    const auto &sa = a.storage();
    const auto &sb = b.storage();
    // Numbers are dealt with above, so a different storage kind now means a different value. The
    // std::get calls below also need this test: they throw when the kinds differ.
    if (sa.index() != sb.index())
        return false;
    if (const auto *oa = std::get_if<JsonObject>(&sa)) {
        const auto &ob = std::get<JsonObject>(sb);
        // With equal sizes and unique keys, finding each key of one object in the other is enough;
        // no second pass from the other side is needed.
        if (oa->size() != ob.size())
            return false;
        for (const auto &[key, value] : *oa) {
            const JsonValue *other = ob.find(key);
            if (!other || !jsonEquals(value, *other))
                return false;
        }
        return true;
    }
    if (const auto *la = std::get_if<JsonArray>(&sa)) {
        const auto &lb = std::get<JsonArray>(sb);
        if (la->size() != lb.size())
            return false;
        for (std::size_t i = 0; i < la->size(); ++i) {
            if (!jsonEquals((*la)[i], lb[i]))
                return false;
        }
        return true;
    }
    return a == b;
}

// QString::size counts UTF-16 units, while minLength and maxLength count characters. "a" followed
// by U+1F600 has size 3 and gives 2 here; a surrogate without its partner counts as one.
qsizetype codePointCount(const QString &text)
{
    qsizetype count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

} // namespace

// One schema position. Links to other nodes are indices into the shared vector, with -1 for none,
// so they stay valid when the vector grows or is moved.
struct CompiledSchema::Node
{
    enum class Additional { Allowed, Forbidden, Schema };

    // Set for the schema `false`. The schema `true` is a node with all defaults, which accepts any
    // value that has an exact JSON form.
    bool alwaysFalse = false;
    // When this is 0 or more, the check moves straight on to that node and reads none of the
    // fields below.
    int ref = -1;
    unsigned types = 0; // no bit: any type
    QHash<QString, int> properties;
    QStringList required;
    Additional additional = Additional::Allowed;
    // Set only when `additional` is Schema.
    int additionalSchema = -1;
    // The single-schema form of "items", applied to each element; the array form fills tupleItems
    // instead, by position.
    int items = -1;
    std::vector<int> tupleItems;
    // Optional around the list because an empty enum differs from a missing one: the empty list
    // matches no value, so each value fails.
    std::optional<std::vector<JsonValue>> enumValues;
    std::optional<QRegularExpression> pattern;
    std::optional<qint64> minLength;
    std::optional<qint64> maxLength;
    std::optional<Decimal> minimum;
    std::optional<Decimal> maximum;
    // The boolean form of exclusiveMinimum, as in draft 4: it only sharpens `minimum` and has no
    // effect without it. The numeric form of later drafts is a bound of its own, kept in
    // exclusiveMinimum below.
    bool minimumExclusive = false;
    bool maximumExclusive = false;
    std::optional<Decimal> exclusiveMinimum;
    std::optional<Decimal> exclusiveMaximum;
    std::vector<int> allOf;
    std::vector<int> anyOf;
    std::vector<int> oneOf;
};

namespace {

using Node = CompiledSchema::Node;

// Builds the node vector for one schema. It keeps a reference to the root, which must outlive
// run(), and run() moves the nodes out, so an instance serves for one run.
class Compiler
{
public:
    explicit Compiler(const JsonValue &root) : m_root(root) {}

    std::vector<Node> run()
    {
        // The root has to be compiled first: it then gets index 0, where validate and isValid
        // start.
        compileAt(m_root, u"#"_s, 0);
        // References are resolved once the tree is known; a target may add further references.
        while (!m_pendingRefs.empty()) {
            // Copied out before the pop, because resolving may push further entries onto this
            // vector.
            const auto [node, reference, at] = m_pendingRefs.back();
            m_pendingRefs.pop_back();
            // resolve may append nodes and so move m_nodes; the referring node is therefore looked
            // up only after it returns.
            const int target = resolve(reference, at);
            m_nodes[node].ref = target;
        }
        // Needs the `ref` of each node to be filled in, so it can only run once the queue is
        // empty.
        refuseCycles();
        return std::move(m_nodes);
    }

private:
    [[noreturn]] static void fail(const QString &message, const QString &at) { throw JsonSchemaCompileError(message, at); }

    int compileAt(const JsonValue &schema, const QString &pointer, int depth)
    {
        // Each position is compiled once. A reference to "#/properties/a" gets the node the walk
        // already made, and since only a first visit can queue references, the loop in run() comes
        // to an end even when schemas refer to each other.
        if (const auto found = m_byPointer.constFind(pointer); found != m_byPointer.cend())
            return *found;
        if (depth > CompiledSchema::kMaxDepth)
            fail(u"schema nested too deeply"_s, pointer);
        // The index is taken and published before the children are compiled, so a parent has a
        // lower index than the children it is the first to compile.
        const int index = static_cast<int>(m_nodes.size());
        m_nodes.emplace_back();
        m_byPointer.insert(pointer, index);
        // Built in a local, not in m_nodes[index], because compiling children appends to m_nodes
        // and would leave a reference into it dangling.
        Node node;
        if (const auto *b = std::get_if<bool>(&schema.storage())) {
            node.alwaysFalse = !*b;
        } else if (const auto *object = std::get_if<JsonObject>(&schema.storage())) {
            compileObject(node, index, *object, pointer, depth);
        } else {
            fail(u"a schema must be an object or a boolean"_s, pointer);
        }
        m_nodes[index] = std::move(node);
        return index;
    }

    void compileObject(Node &node, int index, const JsonObject &schema, const QString &at, int depth)
    {
        // Looked for before the other keywords. The node keeps its defaults and `ref` stays -1
        // until run() has resolved the queued entry. Schemas beside the reference get no node
        // here, yet can still be reached, since resolve walks the schema value itself.
        if (const JsonValue *ref = schema.find(u"$ref")) {
            const auto *text = std::get_if<QString>(&ref->storage());
            if (!text)
                fail(u"$ref must be a string"_s, at + u"/$ref");
            // As in drafts 4 to 7, a reference replaces every keyword beside it.
            m_pendingRefs.push_back({index, *text, at + u"/$ref"});
            return;
        }
        // Keywords not named below are passed over without an error. Schemas under "definitions",
        // for example, are compiled only when a reference leads to them.
        for (const auto &[keyword, value] : schema) {
            const QString here = at + u'/' + escapePointerSegment(keyword);
            if (keyword == u"type") {
                node.types = typeBits(value, here);
            } else if (keyword == u"enum") {
                const auto *list = std::get_if<JsonArray>(&value.storage());
                if (!list)
                    fail(u"enum must be an array"_s, here);
                // Copied, so the compiled schema does not depend on the schema value staying
                // alive.
                node.enumValues = *list;
            } else if (keyword == u"properties") {
                const auto *properties = std::get_if<JsonObject>(&value.storage());
                if (!properties)
                    fail(u"properties must be an object"_s, here);
                for (const auto &[name, sub] : *properties)
                    node.properties.insert(name, compileAt(sub, here + u'/' + escapePointerSegment(name), depth + 1));
            } else if (keyword == u"required") {
                const auto *list = std::get_if<JsonArray>(&value.storage());
                if (!list)
                    fail(u"required must be an array"_s, here);
                for (const JsonValue &name : *list) {
                    const auto *text = std::get_if<QString>(&name.storage());
                    if (!text)
                        fail(u"required must list strings"_s, here);
                    node.required.append(*text);
                }
            } else if (keyword == u"additionalProperties") {
                // A boolean is kept as a flag and needs no node. Anything else goes to compileAt,
                // which refuses what is neither object nor boolean.
                if (const auto *b = std::get_if<bool>(&value.storage())) {
                    node.additional = *b ? Node::Additional::Allowed : Node::Additional::Forbidden;
                } else {
                    node.additional = Node::Additional::Schema;
                    node.additionalSchema = compileAt(value, here, depth + 1);
                }
            } else if (keyword == u"items") {
                if (const auto *list = std::get_if<JsonArray>(&value.storage())) {
                    for (std::size_t i = 0; i < list->size(); ++i)
                        node.tupleItems.push_back(compileAt((*list)[i], here + u'/' + QString::number(i), depth + 1));
                } else {
                    node.items = compileAt(value, here, depth + 1);
                }
            } else if (keyword == u"allOf" || keyword == u"anyOf" || keyword == u"oneOf") {
                const auto *list = std::get_if<JsonArray>(&value.storage());
                // An empty list must be refused here, because Validator reads an empty vector as
                // the keyword being absent.
                if (!list || list->empty())
                    fail(keyword + u" must be a non-empty array"_s, here);
                std::vector<int> &target = keyword == u"allOf" ? node.allOf : keyword == u"anyOf" ? node.anyOf : node.oneOf;
                for (std::size_t i = 0; i < list->size(); ++i)
                    target.push_back(compileAt((*list)[i], here + u'/' + QString::number(i), depth + 1));
            } else if (keyword == u"pattern") {
                const auto *text = std::get_if<QString>(&value.storage());
                if (!text)
                    fail(u"pattern must be a string"_s, here);
                QRegularExpression re(*text);
                if (!re.isValid())
                    fail(u"invalid pattern: "_s + re.errorString(), here);
                // Has the expression compiled now instead of during the first matches.
                re.optimize();
                node.pattern = std::move(re);
            } else if (keyword == u"minLength") {
                node.minLength = count(value, here);
            } else if (keyword == u"maxLength") {
                node.maxLength = count(value, here);
            } else if (keyword == u"minimum") {
                node.minimum = bound(value, here);
            } else if (keyword == u"maximum") {
                node.maximum = bound(value, here);
            } else if (keyword == u"exclusiveMinimum") {
                if (const auto *b = std::get_if<bool>(&value.storage()))
                    node.minimumExclusive = *b;
                else
                    node.exclusiveMinimum = bound(value, here);
            } else if (keyword == u"exclusiveMaximum") {
                if (const auto *b = std::get_if<bool>(&value.storage()))
                    node.maximumExclusive = *b;
                else
                    node.exclusiveMaximum = bound(value, here);
            }
        }
    }

    // Accepts one name or an array of names and returns their union; a repeated name changes
    // nothing.
    static unsigned typeBits(const JsonValue &value, const QString &at)
    {
        auto bit = [&](const JsonValue &name) -> unsigned {
            if (const auto *text = std::get_if<QString>(&name.storage())) {
                for (const auto &[typeName, typeBit] : kTypeNames) {
                    if (*text == typeName)
                        return typeBit;
                }
            }
            fail(u"unknown type"_s, at);
        };
        if (const auto *list = std::get_if<JsonArray>(&value.storage())) {
            unsigned bits = 0;
            for (const JsonValue &name : *list)
                bits |= bit(name);
            // An empty array would leave 0, which Validator takes to mean that any type is
            // allowed.
            if (bits == 0)
                fail(u"type must name at least one type"_s, at);
            return bits;
        }
        return bit(value);
    }

    // Goes through numberOf, so the number may be stored in any of its exact forms; what toInt64
    // refuses or what is below zero is an error.
    static qint64 count(const JsonValue &value, const QString &at)
    {
        std::int64_t n = 0;
        const auto number = numberOf(value);
        if (!number || !number->toInt64(n) || n < 0)
            fail(u"a length must be a non-negative integer"_s, at);
        return n;
    }

    static Decimal bound(const JsonValue &value, const QString &at)
    {
        auto number = numberOf(value);
        if (!number)
            fail(u"a bound must be a number"_s, at);
        return *std::move(number);
    }

    // "#" or "#/..." (a JSON Pointer, percent-encoded as a URI fragment); anything else would
    // need another document and is refused.
    int resolve(const QString &reference, const QString &at)
    {
        if (reference != u"#" && !reference.startsWith(u"#/"))
            fail(u"only references within the schema are supported: "_s + reference, at);
        // Percent-decoding covers the whole fragment before it is split, so "#/definitions/a%20b"
        // leads to the member "a b". A lone "#" leaves an empty fragment and stands for the root.
        const QString fragment = QUrl::fromPercentEncoding(reference.mid(1).toUtf8());
        const JsonValue *node = &m_root;
        QString pointer = u"#"_s;
        if (!fragment.isEmpty()) {
            // Only the leading slash is dropped. "#/" therefore yields one empty segment, which
            // names the member with the empty key, not the root.
            const QStringList segments = fragment.mid(1).split(u'/');
            for (QString segment : segments) {
                // The reverse order of escapePointerSegment: "~01" must become "~1". Replacing
                // "~0" first would make "~1" of it and then, wrongly, "/".
                segment.replace(u"~1"_s, u"/"_s).replace(u"~0"_s, u"~"_s);
                if (const auto *object = std::get_if<JsonObject>(&node->storage())) {
                    node = object->find(segment);
                } else if (const auto *list = std::get_if<JsonArray>(&node->storage())) {
                    bool ok = false;
                    const qulonglong i = segment.toULongLong(&ok);
                    // Array indices must have no leading zero: "0" and "10" are taken, "01" is
                    // not.
                    const bool canonical = ok && (segment == u"0" || !segment.startsWith(u'0'));
                    node = canonical && i < list->size() ? &(*list)[i] : nullptr;
                } else {
                    node = nullptr;
                }
                if (!node)
                    fail(u"unresolvable reference: "_s + reference, at);
                // The pointer is rebuilt in the same escaped form that compileObject uses.
                // Different spellings of one place thus share one key in m_byPointer and one node.
                pointer += u'/' + escapePointerSegment(segment);
            }
        }
        // Escaped segments contain no slash, so counting slashes gives the number of segments:
        // "#/definitions/a" starts at depth 2. The depth only matters if the position has no node
        // yet.
        return compileAt(*node, pointer, static_cast<int>(pointer.count(u'/')));
    }

    // A cycle through references and allOf/anyOf/oneOf alone would apply schemas to the same
    // value for ever; every other step goes one level down the document.
    void refuseCycles() const
    {
        // Open marks nodes on the current search path; meeting one again closes a cycle. Done
        // marks nodes whose successors have all been followed, so schemas shared by several places
        // are searched once.
        enum Mark : char { Unseen, Open, Done };
        std::vector<Mark> marks(m_nodes.size(), Unseen);
        std::vector<std::pair<int, std::size_t>> stack;
        // Only links that check the same value again count. {"properties": {"next": {"$ref":
        // "#"}}} is accepted because each round goes down one member, while {"allOf": [{"$ref":
        // "#"}]} runs 0, 1, 0 and is refused.
        auto successors = [this](int node) {
            const Node &n = m_nodes[node];
            std::vector<int> next = n.allOf;
            next.insert(next.end(), n.anyOf.begin(), n.anyOf.end());
            next.insert(next.end(), n.oneOf.begin(), n.oneOf.end());
            if (n.ref >= 0)
                next.push_back(n.ref);
            return next;
        };
        for (int start = 0; start < static_cast<int>(m_nodes.size()); ++start) {
            if (marks[start] != Unseen)
                continue;
            // Iterative depth-first search: reference chains can be long.
            std::vector<std::pair<int, std::vector<int>>> path;
            path.emplace_back(start, successors(start));
            marks[start] = Open;
            while (!path.empty()) {
                auto &[node, next] = path.back();
                if (next.empty()) {
                    marks[node] = Done;
                    path.pop_back();
                    continue;
                }
                // Taken out before anything is added to `path`: emplace_back may move its
                // elements, after which `node` and `next` must not be used.
                const int target = next.back();
                next.pop_back();
                if (marks[target] == Open)
                    fail(u"reference cycle that never reaches a value"_s, pointerOf(target));
                if (marks[target] == Unseen) {
                    marks[target] = Open;
                    path.emplace_back(target, successors(target));
                }
            }
        }
    }

    // Searches the hash by value, which is slow but happens only when a cycle is reported. Each
    // index has exactly one pointer.
    QString pointerOf(int node) const { return m_byPointer.key(node); }

    // A reference waiting for its target. The node is held by index because m_nodes keeps growing;
    // `at` is the place named in error messages.
    struct PendingRef
    {
        int node;
        QString reference;
        QString at;
    };

    const JsonValue &m_root;
    std::vector<Node> m_nodes;
    QHash<QString, int> m_byPointer;
    std::vector<PendingRef> m_pendingRefs;
};

// The path to the value being checked, formatted only when an error is reported.
class InstancePath
{
public:
    // Stores only the address of the key, so the key must stay alive until the matching pop.
    void push(const QString &key) { m_segments.push_back({&key, 0}); }
    void push(std::size_t index) { m_segments.push_back({nullptr, index}); }
    void pop() { m_segments.pop_back(); }

    // Gives a pointer in the same form as schema paths: the key "a/b" followed by index 2 gives
    // "#/a~1b/2".
    QString text() const
    {
        QString out = u"#"_s;
        for (const Segment &s : m_segments)
            out += u'/' + (s.key ? escapePointerSegment(*s.key) : QString::number(s.index));
        return out;
    }

private:
    struct Segment
    {
        const QString *key;
        std::size_t index;
    };
    std::vector<Segment> m_segments;
};

// Checks one value and what lies below it. A null error list means that any failure ends the check
// at once; otherwise failures are collected and the boolean results carry the verdict upwards.
class Validator
{
public:
    Validator(const std::vector<Node> &nodes, std::vector<JsonSchemaError> *errors) : m_nodes(nodes), m_errors(errors) {}

    // False as soon as the value fails when no errors are collected.
    bool check(int index, const JsonValue &value, int depth)
    {
        const Node &node = m_nodes[index];
        if (node.alwaysFalse)
            return report(u"no value is allowed here"_s);
        // The value and its depth stay the same. The chain has an end because refuseCycles turned
        // away reference loops.
        if (node.ref >= 0)
            return check(node.ref, value, depth);

        if (++m_frames > kMaxFrames) {
            report(u"schema evaluation too deep"_s);
            return false;
        }
        // Gives the frame back on each return below, whichever check causes it.
        const struct Leave
        {
            int &frames;
            ~Leave() { --frames; }
        } leave{m_frames};

        // Records a failure; true when checking stops at the first one.
        bool valid = true;
        auto fails = [&](const QString &message) {
            valid = false;
            report(message);
            return !m_errors;
        };

        const auto &storage = value.storage();
        // Tested before the keywords, so such a value fails even a schema without any. Members
        // that no schema applies to are not visited and so not tested.
        if (std::holds_alternative<double>(storage) || std::holds_alternative<JsonUnsupported>(storage))
            return report(u"value has no exact JSON form"_s);

        const unsigned type = typeOf(value);
        // When errors are collected, `fails` returns false and the remaining keywords still run,
        // so one value can yield several errors. kInteger is masked out of the found type so that
        // 5 against "string" reads "found number", not "number or integer".
        if (node.types && !(node.types & type)
            && fails(u"type mismatch: expected "_s + typeNames(node.types) + u", found "_s + typeNames(type & ~kInteger)))
            return false;
        if (node.enumValues) {
            bool found = false;
            for (const JsonValue &candidate : *node.enumValues) {
                if ((found = jsonEquals(candidate, value)))
                    break;
            }
            if (!found && fails(u"value is not one of the allowed values"_s))
                return false;
        }
        // Each group of keywords applies to its own type only: minLength says nothing about a
        // number, which passes unless "type" forbids it.
        if (const auto *text = std::get_if<QString>(&storage)) {
            if (node.minLength || node.maxLength) {
                const qsizetype length = codePointCount(*text);
                if (node.minLength && length < *node.minLength
                    && fails(u"string shorter than "_s + QString::number(*node.minLength)))
                    return false;
                if (node.maxLength && length > *node.maxLength
                    && fails(u"string longer than "_s + QString::number(*node.maxLength)))
                    return false;
            }
            // The match is not anchored: the pattern "b" accepts "abc" unless it contains ^ and $.
            if (node.pattern && !node.pattern->match(*text).hasMatch()
                && fails(u"string does not match pattern: "_s + node.pattern->pattern()))
                return false;
        } else if (type & kNumber) {
            if (!numberChecks(node, value, fails))
                return false;
        } else if (const auto *object = std::get_if<JsonObject>(&storage)) {
            if (!objectChecks(node, *object, depth, valid))
                return false;
        } else if (const auto *list = std::get_if<JsonArray>(&storage)) {
            if (!arrayChecks(node, *list, depth, valid))
                return false;
        }

        // Uses check, not probe, because each of these schemas must hold and its own errors are
        // worth reporting. Depth does not rise, as the value is the same.
        for (int sub : node.allOf) {
            if (!check(sub, value, depth)) {
                valid = false;
                if (!m_errors)
                    return false;
            }
        }
        if (!node.anyOf.empty()) {
            bool any = false;
            for (int sub : node.anyOf) {
                // Alternatives are tried silently: one that fails is no error as long as another
                // passes.
                if ((any = probe(sub, value, depth)))
                    break;
            }
            if (!any && fails(u"value matches none of the anyOf schemas"_s))
                return false;
        }
        if (!node.oneOf.empty()) {
            int matches = 0;
            for (int sub : node.oneOf) {
                // Stops at the second match, since the count can then no longer be 1.
                if (probe(sub, value, depth) && ++matches > 1)
                    break;
            }
            if (matches != 1
                && fails(matches == 0 ? u"value matches none of the oneOf schemas"_s
                                      : u"value matches more than one of the oneOf schemas"_s))
                return false;
        }
        return valid;
    }

private:
    // Returns false only when checking must stop. While errors are collected it returns true even
    // after a failure, and `fails` has already cleared the caller's `valid`.
    template<typename Fails>
    bool numberChecks(const Node &node, const JsonValue &value, Fails &fails)
    {
        if (!node.minimum && !node.maximum && !node.exclusiveMinimum && !node.exclusiveMaximum)
            return true;
        const auto number = numberOf(value);
        // The number is too large for a Decimal, so no bound can be compared; that counts as one
        // failure.
        if (!number)
            return !fails(u"number out of range"_s);
        // With a minimum of 5, the value 5 passes, but fails once minimumExclusive is set.
        if (node.minimum && (node.minimumExclusive ? *number <= *node.minimum : *number < *node.minimum)
            && fails((node.minimumExclusive ? u"value must be greater than "_s : u"value must be at least "_s)
                     + node.minimum->toString()))
            return false;
        if (node.maximum && (node.maximumExclusive ? *number >= *node.maximum : *number > *node.maximum)
            && fails((node.maximumExclusive ? u"value must be less than "_s : u"value must be at most "_s)
                     + node.maximum->toString()))
            return false;
        if (node.exclusiveMinimum && *number <= *node.exclusiveMinimum
            && fails(u"value must be greater than "_s + node.exclusiveMinimum->toString()))
            return false;
        if (node.exclusiveMaximum && *number >= *node.exclusiveMaximum
            && fails(u"value must be less than "_s + node.exclusiveMaximum->toString()))
            return false;
        return true;
    }

    // As in numberChecks, false means stop; a failure met while collecting is passed back through
    // `valid`.
    bool objectChecks(const Node &node, const JsonObject &object, int depth, bool &valid)
    {
        for (const QString &name : node.required) {
            const JsonValue *member = object.find(name);
            if (!member) {
                valid = false;
                // Reported at the path of the object itself, as the missing member has no place of
                // its own.
                report(u"required prop missing: "_s + name);
                if (!m_errors)
                    return false;
            }
        }
        // No schema applies to the members, so they are not walked, and the depth limit does not
        // come into play either.
        if (node.properties.isEmpty() && node.additional == Node::Additional::Allowed)
            return true;
        if (!enter(depth)) {
            valid = false;
            // When collecting, the members are skipped but the caller goes on with allOf, anyOf
            // and oneOf for this object.
            return m_errors != nullptr;
        }
        for (const auto &[key, member] : object) {
            const auto property = node.properties.constFind(key);
            int schema = -1;
            // A name listed in "properties" takes its own schema and is never subject to
            // additionalProperties.
            if (property != node.properties.cend())
                schema = *property;
            else if (node.additional == Node::Additional::Schema)
                schema = node.additionalSchema;
            m_path.push(key);
            bool ok = true;
            if (schema >= 0)
                ok = check(schema, member, depth + 1);
            else if (node.additional == Node::Additional::Forbidden)
                ok = report(u"additional prop not allowed: "_s + key);
            m_path.pop();
            if (!ok) {
                valid = false;
                if (!m_errors)
                    return false;
            }
        }
        return true;
    }

    bool arrayChecks(const Node &node, const JsonArray &list, int depth, bool &valid)
    {
        if (node.items < 0 && node.tupleItems.empty())
            return true;
        if (!enter(depth)) {
            valid = false;
            return m_errors != nullptr;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A single schema covers each element. With a tuple of 2 and a list of 5, elements 0
            // and 1 are checked and the loop ends at index 2, leaving the rest unrestricted.
            const int schema = node.items >= 0 ? node.items : i < node.tupleItems.size() ? node.tupleItems[i] : -1;
            if (schema < 0)
                break;
            m_path.push(i);
            const bool ok = check(schema, list[i], depth + 1);
            m_path.pop();
            if (!ok) {
                valid = false;
                if (!m_errors)
                    return false;
            }
        }
        return true;
    }

    // Whether the value passes, without reporting anything.
    bool probe(int index, const JsonValue &value, int depth)
    {
        // A separate Validator without an error list, so the first failure ends it. Its path
        // starts out empty, which does not matter because nothing is reported.
        Validator quiet(m_nodes, nullptr);
        // Carries the frame count over so that nested probes share one limit instead of each
        // starting from zero.
        quiet.m_frames = m_frames;
        return quiet.check(index, value, depth);
    }

    // A document nested beyond the limit is an error at that place, not a deeper recursion.
    bool enter(int depth)
    {
        if (depth < CompiledSchema::kMaxDepth)
            return true;
        report(u"value nested too deeply"_s);
        return false;
    }

    // Always false, so that a failing check can return it.
    bool report(const QString &message)
    {
        // The path becomes text only here, so a check without an error list never pays for it.
        if (m_errors)
            m_errors->push_back({m_path.text(), message});
        return false;
    }

    static unsigned typeOf(const JsonValue &value)
    {
        const auto &s = value.storage();
        if (value.isNull())
            return kNull;
        if (std::holds_alternative<bool>(s))
            return kBoolean;
        if (std::holds_alternative<QString>(s))
            return kString;
        if (std::holds_alternative<JsonObject>(s))
            return kObject;
        if (std::holds_alternative<JsonArray>(s))
            return kArray;
        // Carries both bits, so it satisfies "number" as well as "integer".
        if (std::holds_alternative<std::int64_t>(s))
            return kNumber | kInteger;
        // Only Decimal and raw numbers get this far, as check has already turned away doubles and
        // unsupported values. A number that numberOf cannot convert counts as a number but not as
        // an integer.
        const auto number = numberOf(value);
        return number && number->fractionDigits() == 0 ? kNumber | kInteger : kNumber;
    }

    // For the bits 33 this gives "null or string".
    static QString typeNames(unsigned bits)
    {
        QStringList names;
        for (const auto &[name, bit] : kTypeNames) {
            if (bits & bit)
                names.append(name.toString());
        }
        return names.join(u" or "_s);
    }

    // Bounds the recursion when long reference chains meet deeply nested documents.
    static constexpr int kMaxFrames = 20000;

    const std::vector<Node> &m_nodes;
    std::vector<JsonSchemaError> *m_errors;
    InstancePath m_path;
    int m_frames = 0;
};

} // namespace

CompiledSchema CompiledSchema::compile(const JsonValue &schema)
{
    CompiledSchema compiled;
    // The nodes are const and held by a shared pointer, so they are not changed once compiled.
    compiled.m_nodes = std::make_shared<const std::vector<Node>>(Compiler(schema).run());
    return compiled;
}

CompiledSchema CompiledSchema::compile(const QString &schemaText)
{
    // The parsed value is a temporary that lives until the inner call returns; the nodes keep no
    // reference into it.
    return compile(RawJsonParser::parse(schemaText));
}

// Errors come in the order they are met. An empty list means that the document passes, because
// each failing check adds at least one.
std::vector<JsonSchemaError> CompiledSchema::validate(const JsonValue &document) const
{
    std::vector<JsonSchemaError> errors;
    Validator(*m_nodes, &errors).check(0, document, 0);
    return errors;
}

bool CompiledSchema::isValid(const JsonValue &document) const
{
    return Validator(*m_nodes, nullptr).check(0, document, 0);
}

} // namespace ravlo
