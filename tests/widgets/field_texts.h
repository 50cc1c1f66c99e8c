#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace ravlo::test {

// What every text box of a form shows, but the one given: a typing test's "nothing else changed".
inline QStringList otherFieldTexts(const QWidget *form, const QLineEdit *except)
{
    QStringList texts;
    for (const QLineEdit *box : form->findChildren<QLineEdit *>()) {
        if (box != except)
            texts << box->objectName() + u'=' + box->text();
    }
    return texts;
}

} // namespace ravlo::test
