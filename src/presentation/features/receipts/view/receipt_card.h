#pragma once

#include "presentation/features/receipts/receipt_editor_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <optional>

namespace ravlo {

class AppServices;

// A card of the receipt editor. It keeps no receipt of its own: its placer hands it the editor's
// state on every change, and every change goes to the editor's controller.
class ReceiptCard : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);

    void setState(const ReceiptEditorState &state);
    const ReceiptEditorArgs &args() const { return m_args; }

protected:
    // Brings every child in line with the state; runs on every state, language and theme change.
    virtual void refresh() = 0;
    void retranslate() override;
    void refreshTheme() override;

    bool hasState() const { return m_state.has_value(); }
    const ReceiptEditorState &state() const { return *m_state; }
    const ReceiptDraft &draft() const { return m_state->draft; }
    AppServices &services() const { return m_services; }
    std::shared_ptr<ReceiptEditorController> controller() const;
    std::optional<QString> error(const QString &path) const;
    void edit(const ReceiptEditorController::DraftUpdate &change, std::optional<QString> touch = std::nullopt) const;
    const AppLocalizations &l10n() const { return activeL10n(); }

private:
    AppServices &m_services;
    ReceiptEditorArgs m_args;
    std::optional<ReceiptEditorState> m_state;
};

// "Label (Optional)" for an optional field.
QString optionalLabel(const QString &label, bool optional);
// "Label (Required)" for a field a rule made required where it is usually optional.
QString requiredLabel(const QString &label);

} // namespace ravlo
