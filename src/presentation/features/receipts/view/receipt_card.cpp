/*
 * Holds what the receipt editor's cards share: the last state handed in, redrawing from it, and
 * the way back to the controller. An edit does not touch the stored state; the card shows it when
 * setState brings the new one.
 */
#include "presentation/features/receipts/view/receipt_card.h"

#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/field_shell.h"

namespace ravlo {

namespace {

constexpr Tx optionalMark{u"Optional", u"اختياري"};

} // namespace

ReceiptCard::ReceiptCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args))
{
}

void ReceiptCard::setState(const ReceiptEditorState &state)
{
    // Stored first, because refresh reads the state through the accessors.
    m_state = state;
    refresh();
}

void ReceiptCard::retranslate()
{
    // Before the first state there is nothing to draw, and the accessors would dereference an
    // empty optional.
    if (m_state)
        refresh();
}

void ReceiptCard::refreshTheme()
{
    if (m_state)
        refresh();
}

std::shared_ptr<ReceiptEditorController> ReceiptCard::controller() const
{
    return m_services.container().read(m_services.editors.receiptEditorProvider(m_args).holder());
}

std::optional<QString> ReceiptCard::error(const QString &path) const
{
    // None also before the first state, so this may be called at any time.
    if (!m_state)
        return std::nullopt;
    const std::optional<ValidationIssue> issue = m_state->visibleIssue(path);
    if (!issue)
        return std::nullopt;
    return describeIssue(activeL10n(), *issue);
}

void ReceiptCard::edit(const ReceiptEditorController::DraftUpdate &change, std::optional<QString> touch) const
{
    controller()->edit(change, std::move(touch));
}

QString optionalLabel(const QString &label, bool optional)
{
    if (!optional)
        return label;
    return label + u" (" + optionalMark.text(activeL10n()) + u')';
}

QString requiredLabel(const QString &label)
{
    return label + requiredSuffix(activeL10n());
}

} // namespace ravlo
