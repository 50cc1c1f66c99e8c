/*
 * Masks the PIN when an answer is turned into text, and supplies a prompt that declines without
 * asking.
 */
#include "data/signing/pin_access.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString PinEntry::toString() const
{
    return u"PinEntry(***, remember: "_s + (remember ? u"true"_s : u"false"_s) + u')';
}

PinPrompt cancellingPinPrompt()
{
    return [](PinRequest) -> QCoro::Task<std::optional<PinEntry>> { co_return std::nullopt; };
}

} // namespace ravlo
