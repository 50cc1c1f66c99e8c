/*
 * Asks the user a question in a modal dialog and hands the answer to the awaiting coroutine.
 * makeDialog builds the shared frame; askDialog adds a message for the confirm and choice
 * questions, and reasonDialog adds a text box with optional preset chips. The outcome sits in a
 * shared object that starts as the dismissed answer and is overwritten by a button handler just
 * before accept. The coroutine reads it after awaitDialog resumes, so Cancel, Esc and closing need
 * no handling of their own.
 */
#include "presentation/widgets/dialogs.h"

#include "l10n/tx.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace ravlo {

namespace {

constexpr Tx cancelText{u"Cancel", u"إلغاء"};
constexpr Tx reasonText{u"Reason", u"السبب"};

// Children in rows from the leading edge, wrapping to the next row when a row is full.
class WrapLayout final : public QLayout
{
public:
    WrapLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~WrapLayout() override
    {
        // Qt leaves the deletion of the items to each layout subclass. takeAt returns null on an
        // empty list, which ends the loop.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange: the height for a width is measured with the same row breaks that
    // setGeometry later uses.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // A row may hold a single child, so the largest child is all the room that is strictly needed.
    // The margins are 0 and need no adding.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Returns the height used and, with apply, also places the children. With a width of 200, a
    // gap of 8 and three chips of 90 by 30, the first two start at x 0 and 98; the third would end
    // at 196 + 90 = 286, so it opens a row at y 38 and the result is 68.
    int arrange(const QRect &rect, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize size = item->sizeHint();
            // The x > 0 test keeps a child wider than the row from leaving an empty row before it.
            if (x > 0 && x + size.width() > rect.width()) {
                x = 0;
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            if (apply) {
                const QRect logical(rect.x() + x, rect.y() + y, size.width(), size.height());
                // Positions are counted from the left and mirrored here for right-to-left layouts.
                item->setGeometry(QStyle::visualRect(parentWidget()->layoutDirection(), rect, logical));
            }
            x += size.width() + m_gap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Messages are shown literally; QLabel would otherwise guess the format and could render tags
    // in them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The frame both dialogs share: a title, the content, then the actions at the end.
struct DialogFrame
{
    // These pointers do not own anything: the dialog owns the other four through Qt's parent
    // chain.
    ModalDialog *dialog;
    QVBoxLayout *content;
    QPushButton *cancel;
    QPushButton *action;
    QHBoxLayout *actions;
};

DialogFrame makeDialog(QWidget *context, const QString &title, const QString &actionLabel, const QString &name)
{
    const AppTheme theme = themeFor(context);
    auto *dialog = new ModalDialog(context ? context->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto *heading = textLabel(title, dialog);
    styleLabel(heading, AppFonts::make(theme.families(TextRole::titleLarge), 19, 600), theme.tokens.ink);
    column->addWidget(heading);
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    column->addLayout(content);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(cancelText.text(activeL10n()), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *action = new QPushButton(actionLabel, dialog);
    action->setObjectName(QStringLiteral("action"));
    action->setProperty("variant", QStringLiteral("filled"));
    for (QPushButton *button : {cancel, action}) {
        // Push buttons in a QDialog are auto-default, so Enter in another widget could press one;
        // here a button must be pressed on purpose.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {dialog, content, cancel, action, actions};
}

// The strings are taken by value because a coroutine can outlive its caller's arguments. context
// is used only before the wait, so it need not exist afterwards.
QCoro::Task<DialogChoice> askDialog(QWidget *context, QString message, QString confirmLabel,
                                    std::optional<QString> otherLabel, QString title, bool destructive,
                                    std::optional<QString> cancelLabel = std::nullopt)
{
    const DialogFrame frame = makeDialog(context, title, confirmLabel, QStringLiteral("confirmDialog"));
    if (cancelLabel)
        frame.cancel->setText(*cancelLabel);
    QPointer<ModalDialog> dialog = frame.dialog;
    const AppTheme theme = themeFor(context);
    auto *text = textLabel(message, dialog);
    text->setMaximumWidth(420);
    styleLabel(text, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    frame.content->addWidget(text);
    if (destructive)
        frame.action->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-color: %1; }")
                                        .arg(theme.onErrorContainer().name(), theme.palette().color(QPalette::BrightText).name()));
    // Shared, so the handlers and the coroutine each keep it alive, whichever ends first.
    auto choice = std::make_shared<DialogChoice>(DialogChoice::cancel);
    const auto answer = [dialog, choice](DialogChoice chosen) {
        *choice = chosen;
        dialog->accept();
    };
    QObject::connect(frame.action, &QPushButton::clicked, dialog, [answer] { answer(DialogChoice::confirm); });
    if (otherLabel) {
        auto *other = new QPushButton(*otherLabel, dialog);
        other->setObjectName(QStringLiteral("other"));
        other->setProperty("variant", QStringLiteral("outlined"));
        other->setAutoDefault(false);
        // Inserting at the confirm button's index gives Cancel, other, confirm: after the stretch
        // at 0 and Cancel at 1, confirm stands at 2 and moves to 3.
        frame.actions->insertWidget(frame.actions->indexOf(frame.action), other);
        QObject::connect(other, &QPushButton::clicked, dialog, [answer] { answer(DialogChoice::other); });
    }
    auto answering = awaitDialog(dialog.data());
    co_await answering;
    // The answer comes from choice, not from the dialog, which may be deleted by now.
    const DialogChoice result = *choice;
    co_return result;
}

} // namespace

QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmLabel, QString title, bool destructive)
{
    auto asking = askDialog(context, std::move(message), std::move(confirmLabel), std::nullopt, std::move(title), destructive);
    const DialogChoice choice = co_await asking;
    // No other button was asked for, so a result that is not confirm means the question was
    // dismissed.
    co_return choice == DialogChoice::confirm;
}

QCoro::Task<DialogChoice> choiceDialog(QWidget *context, QString message, QString confirmLabel, QString otherLabel,
                                       QString title, std::optional<QString> cancelLabel)
{
    auto asking = askDialog(context, std::move(message), std::move(confirmLabel), std::move(otherLabel), std::move(title),
                            false, std::move(cancelLabel));
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> reasonDialog(QWidget *context, QString note, QString actionLabel, QStringList presets,
                                                 QString title)
{
    const DialogFrame frame = makeDialog(context, title, actionLabel, QStringLiteral("reasonDialog"));
    QPointer<ModalDialog> dialog = frame.dialog;
    const AppTheme theme = themeFor(context);
    auto *body = new QWidget(dialog);
    // The fixed width settles how the note and the chips wrap, and so the height they need.
    body->setFixedWidth(440);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *noteLabel = textLabel(note, body);
    styleLabel(noteLabel, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    column->addWidget(noteLabel);
    column->addSpacing(16);
    auto *field = new QPlainTextEdit(body);
    field->setObjectName(QStringLiteral("reason"));
    field->setTabChangesFocus(true);
    if (!presets.isEmpty()) {
        auto *chips = new QWidget(body);
        auto *wrap = new WrapLayout(chips, 8);
        for (const QString &preset : std::as_const(presets)) {
            auto *chip = new QPushButton(preset, chips);
            chip->setObjectName(QStringLiteral("preset"));
            chip->setProperty("variant", QStringLiteral("tonal"));
            chip->setAutoDefault(false);
            wrap->addWidget(chip);
            // setPlainText fires textChanged, so a chip also enables the action button. preset is
            // copied into the handler because the loop variable is gone by the time of the click.
            QObject::connect(chip, &QPushButton::clicked, field, [field, preset] { field->setPlainText(preset); });
        }
        column->addWidget(chips);
        column->addSpacing(16);
    }
    // One to three lines.
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * 3 + 20);
    field->setAccessibleName(reasonText.text(activeL10n()));
    column->addWidget(new FieldShell(field, reasonText.text(activeL10n()), body));
    frame.content->addWidget(body);

    auto reason = std::make_shared<std::optional<QString>>();
    QPushButton *action = frame.action;
    const auto check = [field, action] { action->setEnabled(!field->toPlainText().trimmed().isEmpty()); };
    // Run once by hand, as textChanged has not reached it yet; the action button thus starts
    // disabled.
    check();
    QObject::connect(field, &QPlainTextEdit::textChanged, action, check);
    QObject::connect(action, &QPushButton::clicked, dialog, [dialog, field, reason] {
        // Tested again here, so that an empty reason cannot get out through this handler.
        const QString text = field->toPlainText().trimmed();
        if (text.isEmpty())
            return;
        *reason = text;
        dialog->accept();
    });
    auto answering = awaitDialog(dialog.data());
    field->setFocus();
    co_await answering;
    std::optional<QString> result = *reason;
    co_return result;
}

} // namespace ravlo
