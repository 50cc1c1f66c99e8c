#include "presentation/features/invoice_editor/view/header_section.h"

#include "presentation/layout/form_grid_layout.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/themed_widget.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravlo {

HeaderSection::HeaderSection(QWidget *parent) : EditorSection(parent)
{
    m_gridHost = new QWidget(this);
    m_grid = new FormGridLayout(m_gridHost, 240, 16, 16);
    m_grid->setMaxColumns(4);
}

void HeaderSection::setUpCard(IconSubject icon, QWidget *trailing, QWidget *body)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new SectionCard(QString(), std::nullopt, trailing, body ? body : m_gridHost, 18, icon, this);
    layout->addWidget(m_card);
    // A body of the subclass's own that leaves the grid out.
    if (m_gridHost->parentWidget() == this)
        m_gridHost->hide();
}

void HeaderSection::setScope(const EditorScope &scope)
{
    m_scope.emplace(scope);
    refresh();
}

bool HeaderSection::optionalShown() const { return FormDetail::optionalShown(this); }

std::optional<QString> HeaderSection::error(const QString &path) const
{
    return m_scope ? m_scope->error(path) : std::nullopt;
}

void HeaderSection::edit(const InvoiceEditorController::DraftUpdate &update, std::optional<QString> touchPath) const
{
    if (m_scope)
        m_scope->controller()->edit(update, std::move(touchPath));
}

void HeaderSection::change(const std::function<void(InvoiceDraft &)> &change, std::optional<QString> touchPath) const
{
    edit(
        [&change](InvoiceDraft d) {
            change(d);
            return d;
        },
        std::move(touchPath));
}

void HeaderSection::touch(const QString &path)
{
    if (!m_scope)
        return;
    m_scope->touch(path);
    // A field left with text its caller normalised (trimmed, split) shows the stored value now,
    // also when the path was touched before and the state did not change.
    refresh();
}

void HeaderSection::bindText(SyncedTextField *field, const QString &path,
                             std::function<void(InvoiceDraft &, const QString &)> write)
{
    connect(field, &SyncedTextField::changed, this, [this, path, write = std::move(write)](const QString &text) {
        change([&write, &text](InvoiceDraft &d) { write(d, text); }, path);
    });
    connect(field, &SyncedTextField::blurred, this, [this, path] { touch(path); });
}

bool HeaderSection::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchDetail();
    // Icons are drawn in the theme's colours.
    if (event->type() == themeChangedEvent() && m_scope)
        refresh();
    return EditorSection::event(event);
}

// A staged form places the section under its FormDetail after it was made: the flag is looked
// up again whenever the section moves.
void HeaderSection::watchDetail()
{
    FormDetail *detail = FormDetail::of(this);
    if (detail == m_detail)
        return;
    disconnect(m_detailWatch);
    m_detail = detail;
    if (detail)
        m_detailWatch = connect(detail, &FormDetail::optionalShownChanged, this, [this] {
            if (m_scope)
                refresh();
        });
    if (m_scope)
        refresh();
}

} // namespace ravlo
