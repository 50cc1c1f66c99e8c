#pragma once

#include "core/utils/decimal.h"
#include "domain/entities/saved_receiver.h"
#include "presentation/app/container/node.h"
#include "presentation/features/invoice_editor/view/header_section.h"

#include <QCoro/QCoroTask>

#include <memory>

class QLabel;
class QPushButton;

namespace ravlo {

class ReceiverFields;
class ReceiverRepository;

// The receiver of the document on the shared receiver block, with what is particular to the
// invoice: the threshold note for individuals, foreign receivers only on export documents,
// picking a saved receiver and saving the current one for later documents.
class ReceiverSection final : public HeaderSection
{
    Q_OBJECT
public:
    explicit ReceiverSection(QWidget *parent = nullptr);

    ReceiverFields *fields() const { return m_fields; }
    QLabel *note() const { return m_note; }
    QPushButton *saveButton() const { return m_save; }
    Decimal threshold() const;

    // The Save receiver action: checks the receiver alone, then inserts it or updates the saved
    // receiver of the same customer.
    void save();

Q_SIGNALS:
    // A save ran to its end (stored, refused or failed); for tests and the screen.
    void saveFinished();

protected:
    void refresh() override;

private:
    void setUp();
    void pickSaved(const SavedReceiver &saved);
    static QCoro::Task<> store(QPointer<ReceiverSection> self, std::shared_ptr<ReceiverRepository> repository,
                               PartyDraft receiver, DateTime now);

    QWidget *m_body;
    ReceiverFields *m_fields = nullptr;
    QLabel *m_note;
    QPushButton *m_save;

    std::optional<AppSettings> m_settings;
    QList<SavedReceiver> m_saved;
    // What the block was last given (its defaults at first).
    QList<SavedReceiver> m_offered;
    bool m_offeredOnce = false, m_foreignOnly = false, m_addressOptional = false, m_optionalShown = true;
    Subscription m_settingsWatch, m_savedWatch;
    bool m_english = false;
};

} // namespace ravlo
