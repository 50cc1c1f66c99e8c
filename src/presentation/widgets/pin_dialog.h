#pragma once

#include "data/signing/pin_access.h"

#include <functional>

class QWidget;

namespace ravlo {

// The PIN prompt installed at start-up: shows the PIN dialog over the window that `root`
// returns, or answers none at once when there is no window shown.
PinPrompt dialogPinPrompt(std::function<QWidget *()> root);

// Asks for the PIN of the token the request names: the entry when the user signs with a
// non-empty PIN, none when cancelled or dismissed. The field is cleared when it closes.
QCoro::Task<std::optional<PinEntry>> showPinDialog(QWidget *context, PinRequest request);

} // namespace ravlo
