#pragma once

#include <QString>

#include <functional>

class QObject;

namespace ravlo {

class CodePickerField;

// Calls `settled` with the code the user settled on in the picker: a picked option at once, a
// typed code once the focus leaves the picker. What a code fills in elsewhere (an internal code,
// a description) waits for it: the first letters typed are no code yet.
void onCodeSettled(CodePickerField *picker, QObject *context, std::function<void(const QString &)> settled);

} // namespace ravlo
