/*
 * Builds the common parts of the backup dialogs with the theme's fonts and colours.
 * makeBackupDialog lays out a title, an empty content column and an action row, then hands back
 * pointers for the caller to fill; nothing here shows the dialog. The label and button helpers
 * make the pieces that go into those two layouts.
 */
#include "presentation/features/backup/view/backup_dialog_frame.h"

#include "presentation/theme/fonts.h"
#include "presentation/widgets/form_modal.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ravlo {

BackupDialogFrame makeBackupDialog(QWidget *context, int width, const QString &name, const QString &title)
{
    const AppTheme theme = themeFor(context);
    // Without a context the dialog has no parent widget, so no window owns it.
    auto *dialog = new ModalDialog(context ? context->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(width);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    styleLabel(heading, AppFonts::make(theme.families(TextRole::titleLarge), 19, 600), theme.tokens.ink);
    column->addWidget(heading);
    auto *content = new QVBoxLayout;
    content->setSpacing(12);
    column->addLayout(content);
    // Wrapped texts take their height for the dialog's fixed width.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto *actions = new QHBoxLayout;
    // The stretch comes first, so buttons added later are pushed to the end of the row: the right
    // in a left-to-right layout, the left in a right-to-left one.
    actions->addStretch(1);
    column->addLayout(actions);
    return {dialog, content, actions};
}

QLabel *dialogText(const QString &text, QWidget *parent)
{
    const AppTheme theme = themeFor(parent);
    auto *label = new QLabel(text, parent);
    // Qt would otherwise guess the format and could render a text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    return label;
}

namespace {

QPushButton *button(const QString &text, const QString &name, const QString &variant, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    // No default button: Enter acts only through the fields, and never on Cancel.
    b->setAutoDefault(false);
    return b;
}

} // namespace

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    return button(text, name, QStringLiteral("text"), parent);
}

QPushButton *filledButton(const QString &text, const QString &name, QWidget *parent)
{
    return button(text, name, QStringLiteral("filled"), parent);
}

} // namespace ravlo
