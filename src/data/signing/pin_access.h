#pragma once

#include "domain/repositories/pin_store.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ravlo {

// The question put to the token PIN prompt.
struct PinRequest
{
    QString label;             // the token's display name
    bool retry = false;        // the token refused the previous PIN: warn that it locks after a few
    bool offerRemember = true; // offer to remember the PIN on this device
    bool rememberDefault = false;

    friend bool operator==(const PinRequest &, const PinRequest &) = default;
};

// The prompt's answer. Its text form never shows the PIN.
struct PinEntry
{
    QString pin;
    bool remember = false;

    // PinEntry(***, remember: true)
    QString toString() const;

    friend bool operator==(const PinEntry &, const PinEntry &) = default;
};

// Asks the user for a token's PIN; none when cancelled. The PIN dialog of the shared form
// components is the real one; tests pass a scripted answer.
using PinPrompt = std::function<QCoro::Task<std::optional<PinEntry>>(PinRequest)>;

// Answers every request as cancelled.
PinPrompt cancellingPinPrompt();

} // namespace ravlo
