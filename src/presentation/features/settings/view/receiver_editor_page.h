#pragma once

#include "core/errors/validation_issue.h"
#include "domain/entities/saved_receiver.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

class QPushButton;
class QToolButton;

namespace ravlo {

class AppServices;
class PageTitleBar;
class ReceiverFields;
class SectionCard;
class SyncedTextField;

// Asks before a saved receiver is deleted; true when confirmed.
QCoro::Task<bool> confirmReceiverDelete(QWidget *context, QString name);

// One saved receiver's editor, validated as an invoice's receiver: nothing is stored without
// Save, and a second copy of a saved customer is refused.
class ReceiverEditorPage final : public ThemedWidget
{
    Q_OBJECT
public:
    // None: a new receiver.
    ReceiverEditorPage(AppServices &services, std::optional<SavedReceiver> receiver, QWidget *parent = nullptr);

    bool isNew() const { return !m_receiver.has_value(); }
    const PartyDraft &party() const { return m_party; }
    QString mobile() const { return m_mobile; }
    const QSet<QString> &touched() const { return m_touched; }
    bool showAll() const { return m_showAll; }
    bool busy() const { return m_busy; }
    // The errors of the receiver as it stands.
    QList<ValidationIssue> issues() const;
    // The error shown under the field of that path, if any.
    std::optional<QString> shownError(const QString &path) const;

    QCoro::Task<> save();
    QCoro::Task<> remove();

    PageTitleBar *titleBar() const { return m_bar; }
    QPushButton *saveButton() const { return m_save; }
    QToolButton *deleteButton() const { return m_delete; }
    ReceiverFields *fields() const { return m_fields; }
    SyncedTextField *mobileField() const { return m_mobileField; }

Q_SIGNALS:
    void closeRequested();

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void render();

    AppServices &m_services;
    std::optional<SavedReceiver> m_receiver;
    PartyDraft m_party;
    QString m_mobile;
    QSet<QString> m_touched;
    bool m_showAll = false;
    bool m_busy = false;

    PageTitleBar *m_bar;
    QToolButton *m_delete = nullptr;
    QPushButton *m_save;
    SectionCard *m_card;
    ReceiverFields *m_fields;
    SyncedTextField *m_mobileField;
};

// Opens the editor above the whole window, for a receiver or (none) a new one; completes when
// it closes.
QCoro::Task<> showReceiverEditor(QWidget *context, AppServices &services,
                                 std::optional<SavedReceiver> receiver = std::nullopt);

} // namespace ravlo
