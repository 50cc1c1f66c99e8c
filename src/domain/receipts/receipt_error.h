#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// An error of the authority for one receipt, possibly with nested errors. Only its shape lives
// here: reading it from the authority's answers and its stored JSON form belong to the receipt
// API models.
struct ReceiptError
{
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> messageAr;
    std::optional<QString> target;
    std::optional<QString> propertyPath;
    std::optional<QString> stepName; // the validation step that found it
    QList<ReceiptError> details;

    // Written out: a defaulted one cannot see the comparison of the list of the type being defined.
    friend bool operator==(const ReceiptError &a, const ReceiptError &b);
};

} // namespace ravlo
