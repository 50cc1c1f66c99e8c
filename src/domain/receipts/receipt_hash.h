#pragma once

// Malformed receipt text is reported with the same format error as the raw JSON parser's.
#include "core/json/raw_json_parser.h"
#include "core/json/json_value.h"

#include <QByteArray>

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// The receipt's identifier: the SHA-256 of its canonical form, taken while its header "uuid" is the
// empty text. The canonical form is computed on the JSON text itself, so strings and numbers are
// hashed exactly as spelled, whichever program wrote the receipt:
//  - member names decoded, upper-cased and quoted (never escaped); every scalar value quoted,
//    string tokens copied with their escapes as written, numbers as written, null as "null";
//  - an array member writes its quoted name once and again before each item; the items of an
//    array that is not a member get an empty quoted key;
//  - a member named "signatures" (any letter case) is dropped at every depth, value included;
//  - white space between tokens is ignored.
// All functions are pure and thread-safe. Malformed text throws RawJsonFormatError carrying the
// message, the whole text and the position reached.
class ReceiptHash
{
public:
    // Deeper nesting is refused ("Nesting too deep") rather than exhausting the stack; it matches
    // the raw parser's limit, so any receipt that parses can be hashed.
    static constexpr int kMaxDepth = 512;

    // sha256Hex(canonical(json)).
    static QString uuidOf(const QString &json);
    // SHA-256 of the text's UTF-8 bytes (a lone surrogate as U+FFFD), 64 lower-case hex digits.
    static QString sha256Hex(QStringView text);
    static QString canonical(const QString &json);
    // The UTF-8 bytes of canonical(t), hashed as sha256Hex hashes it, where t is the text
    // EtaJsonWriter writes of `document`; made from the tree without writing and reading back that
    // text. Nothing when the text road would not simply read the tree back: a value the writer
    // refuses, a raw number that is not exactly one JSON number, nesting beyond kMaxDepth.
    static std::optional<QByteArray> canonicalUtf8(const JsonObject &document);
    // Whether `uuid` is the identifier of `json`, which holds it in its header: false for a UUID
    // of the wrong shape (the text is not read); otherwise every occurrence of the UUID, exactly as
    // given, is removed from the canonical form, which is hashed and compared with the UUID in
    // lower case. A well-shaped UUID with malformed text throws the format error.
    static bool isValid(const QString &json, QStringView uuid);
    // 64 characters from 0-9, a-f and A-F, nothing else.
    static bool looksLikeUuid(QStringView text);
    // 64 characters from 0-9 and a-f: the form this program writes and stores.
    static bool isCanonicalUuid(QStringView text);
};

} // namespace ravlo
