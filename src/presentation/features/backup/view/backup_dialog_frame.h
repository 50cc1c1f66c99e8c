#pragma once

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ravlo {

class ModalDialog;

// The frame the backup dialogs share: a window-modal dialog of a fixed width over the context's
// window, its title, a column for the content and a row of actions at the end.
struct BackupDialogFrame
{
    ModalDialog *dialog;
    QVBoxLayout *content;
    QHBoxLayout *actions;
};
BackupDialogFrame makeBackupDialog(QWidget *context, int width, const QString &name, const QString &title);

// A wrapped plain-text paragraph in the body style.
QLabel *dialogText(const QString &text, QWidget *parent);
// The action buttons: the text-style Cancel and a filled main action.
QPushButton *textButton(const QString &text, const QString &name, QWidget *parent);
QPushButton *filledButton(const QString &text, const QString &name, QWidget *parent);

} // namespace ravlo
