#pragma once

#include "domain/entities/document_details.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace ravlo {

class AppServices;
class DocumentDetailController;

// One action on one document by its name ("cancel", "reject", "declineCancel", "declineReject",
// "credit", "debit", "print", "share", "copy", "link", "refresh"): its dialog, request, route
// and message. Nothing is sent or shown once `context` has gone.
QCoro::Task<> runDocumentAction(QWidget *context, AppServices &services, QString action,
                                std::shared_ptr<DocumentDetailController> controller, DocumentDetails details);

// The pane's "more" button and its menu of the actions that fit the document now.
class DocumentActionsMenu final : public ThemedWidget
{
    Q_OBJECT
public:
    DocumentActionsMenu(AppServices &services, std::shared_ptr<DocumentDetailController> controller,
                        QWidget *parent = nullptr);

    void setDetails(const DocumentDetails &details, const std::optional<QString> &ownRin, bool compact);
    QToolButton *button() const { return m_button; }
    QMenu *menu() const { return m_menu; }
    // The actions offered now, in order.
    QStringList actions() const { return m_actions; }
    // The entry's label in the active language.
    static QString label(const QString &action);

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void rebuild();

    AppServices &m_services;
    std::shared_ptr<DocumentDetailController> m_controller;
    std::optional<DocumentDetails> m_details;
    QStringList m_actions;
    QToolButton *m_button;
    QMenu *m_menu;
};

} // namespace ravlo
