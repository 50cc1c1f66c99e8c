#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace ravlo {

// A yes/no question before a destructive or irreversible step: true only when the confirm
// button is pressed; Cancel, Esc or closing gives false.
QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmLabel, QString title,
                                bool destructive = false);

// The answer of a question with a second way forward besides confirming.
enum class DialogChoice { cancel, confirm, other };

// confirmDialog with one more button, `otherLabel`, before the confirm button; `cancelLabel`
// names the way back when "Cancel" would not say it.
QCoro::Task<DialogChoice> choiceDialog(QWidget *context, QString message, QString confirmLabel, QString otherLabel,
                                       QString title, std::optional<QString> cancelLabel = std::nullopt);

// Asks for the reason of a cancellation or rejection: the typed reason trimmed, or none when
// dismissed. The action stays disabled while the reason is only white space; a preset chip
// replaces the typed text.
QCoro::Task<std::optional<QString>> reasonDialog(QWidget *context, QString note, QString actionLabel, QStringList presets,
                                                 QString title);

} // namespace ravlo
