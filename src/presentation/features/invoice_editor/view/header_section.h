#pragma once

#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/editor_section.h"
#include "presentation/theme/icon_subject.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace ravlo {

class FormDetail;
class FormGridLayout;
class SectionCard;
class SyncedTextField;

// The common frame of the editor's sections that are not about lines: a card around a form grid,
// the scope of the last rebuild, and the optional-fields flag of the stage the section stands in.
class HeaderSection : public EditorSection
{
    Q_OBJECT
public:
    explicit HeaderSection(QWidget *parent = nullptr);

    void setScope(const EditorScope &scope) final;
    SectionCard *card() const { return m_card; }
    // Whether the enclosing stage shows its optional fields (always outside a staged form).
    bool optionalShown() const;

protected:
    // Called once by the subclass's constructor; the grid host is the card's child unless the
    // subclass passes a body of its own.
    void setUpCard(IconSubject icon, QWidget *trailing, QWidget *body = nullptr);
    // Brings every widget in line with the scope; runs on every scope and flag change.
    virtual void refresh() = 0;

    bool hasScope() const { return m_scope.has_value(); }
    const EditorScope &scope() const { return *m_scope; }
    const EditorState &state() const { return m_scope->state; }
    const InvoiceDraft &draft() const { return m_scope->state.draft; }
    std::optional<QString> error(const QString &path) const;
    void edit(const InvoiceEditorController::DraftUpdate &update, std::optional<QString> touchPath) const;
    // An edit that changes the current draft in place.
    void change(const std::function<void(InvoiceDraft &)> &change, std::optional<QString> touchPath) const;
    void touch(const QString &path);
    // A text field whose every change stores `write(draft, text)` touching `path`, and whose
    // blur touches `path`.
    void bindText(SyncedTextField *field, const QString &path,
                  std::function<void(InvoiceDraft &, const QString &)> write);

    bool event(QEvent *event) override;

    QWidget *m_gridHost = nullptr;
    FormGridLayout *m_grid = nullptr;

private:
    void watchDetail();

    SectionCard *m_card = nullptr;
    std::optional<EditorScope> m_scope;
    QPointer<FormDetail> m_detail;
    QMetaObject::Connection m_detailWatch;
};

} // namespace ravlo
