/*
 * Hashes editor arguments over the same fields that their equality compares, so equal arguments
 * give equal hashes.
 */
#include "presentation/app/router/editor_args.h"

namespace ravlo {

namespace {

size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    // None is hashed as a one-character string, so that it differs from an empty string, which
    // equality also tells apart from none.
    return value ? qHash(*value, seed) : qHash(QStringView(u"\x1"), seed);
}

} // namespace

size_t qHash(const EditorArgs &args, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, hashOptional(args.draftId, 0));
    seed = combine(seed, static_cast<int>(args.type));
    seed = combine(seed, hashOptional(args.referenceUuid, 0));
    seed = combine(seed, hashOptional(args.copyDraftId, 0));
    seed = combine(seed, hashOptional(args.copyDocumentUuid, 0));
    seed = combine(seed, hashOptional(args.receiverId, 0));
    // Tells apart two openings of the same copy source.
    return combine(seed, args.opening);
}

size_t qHash(const ReceiptEditorArgs &args, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(args.mode));
    return combine(seed, hashOptional(args.id, 0));
}

} // namespace ravlo
