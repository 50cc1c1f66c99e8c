#include "presentation/widgets/code_settling.h"

#include "presentation/widgets/code_picker_field.h"

#include <QLineEdit>

namespace ravlo {

void onCodeSettled(CodePickerField *picker, QObject *context, std::function<void(const QString &)> settled)
{
    // Typing marks the box modified; a picked option is set as its text, which does not.
    QLineEdit *box = picker->lineEdit();
    QObject::connect(picker, &CodePickerField::changed, context, [box, settled](const QString &code) {
        if (!box->isModified())
            settled(code);
    });
    QObject::connect(picker, &CodePickerField::blurred, context, [box, settled] {
        if (!box->isModified())
            return;
        box->setModified(false);
        settled(box->text().trimmed().toUpper());
    });
}

} // namespace ravlo
