// The quick reading of a pulled cloud record on arbitrary text: whatever it takes, the full JSON
// parser takes too and reads the same members (the last of a repeated name counting); whatever
// it leaves, the full reading either takes or refuses with its failure, never otherwise.
#include "core/errors/failure.h"
#include "core/json/outside_json.h"
#include "data/sync/record_fields.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace ravlo;

namespace {

bool same(const RecordFields::Field &a, const RecordFields::Field &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case RecordFields::Kind::text:
        return a.text == b.text;
    case RecordFields::Kind::integer:
        return a.integer == b.integer;
    case RecordFields::Kind::real:
        return std::memcmp(&a.real, &b.real, sizeof a.real) == 0 || (std::isnan(a.real) && std::isnan(b.real));
    case RecordFields::Kind::boolean:
        return a.flag == b.flag;
    case RecordFields::Kind::null:
    case RecordFields::Kind::nested:
        return true;
    }
    return false;
}

std::map<QString, const RecordFields::Field *> lastOf(const RecordFields &fields)
{
    std::map<QString, const RecordFields::Field *> last;
    for (const RecordFields::Field &f : fields.fields())
        last[f.name.toString()] = &f;
    return last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<RecordFields> quick = RecordFields::scan(text);
    if (!quick) {
        try {
            (void)RecordFields::read(text);
        } catch (const InvalidInputFailure &) {
        }
        return 0;
    }
    const QByteArray bytes = text.toUtf8();
    const auto full = parseOutsideJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!full || !full->is_object())
        std::abort(); // taken quickly, refused in full
    const RecordFields fromFull = RecordFields::fromJson(*full);
    const auto a = lastOf(*quick);
    const auto b = lastOf(fromFull);
    if (a.size() != b.size())
        std::abort();
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !same(*i->second, *j->second))
            std::abort();
    }
    return 0;
}
