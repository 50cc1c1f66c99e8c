/*
 * Edits the defaults for new documents in a form whose fields are all drawn from one AppSettings
 * value. The private methods form a loop: takeStored() brings settings in, set() changes them,
 * render() shows them, and save() sends them out.
 */
#pragma once

#include "domain/entities/settings.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QToolButton;

namespace ravlo {

class AppServices;
class AsyncValueView;
class CodePickerField;
class DecimalField;
class FieldShell;
class ScreenCommands;
class SectionCard;
class SegmentedChoice;
class SelectField;
class SyncedTextField;

// The document defaults: a working copy of the settings that only Save stores; a newer stored
// value replaces it only while it holds no unsaved edits.
class DefaultsPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DefaultsPage(AppServices &services, QWidget *parent = nullptr);

    // Accepts blank text or eight digits, ignoring spaces around them.
    static bool validParent(const QString &text);

    // Empty until the first settings arrive; the form is hidden for that long.
    const std::optional<AppSettings> &working() const { return m_working; }
    bool showErrors() const { return m_showErrors; }
    // Asynchronous: the page may be gone when it resumes, which it checks for itself.
    QCoro::Task<> save();

    SegmentedChoice *versionChoice() const { return m_version; }
    FieldShell *versionShell() const { return m_versionShell; }
    SyncedTextField *prefixField() const { return m_prefix; }
    SelectField *taxTypeField() const { return m_taxType; }
    SelectField *subtypeField() const { return m_subtype; }
    DecimalField *rateField() const { return m_rate; }
    CodePickerField *unitField() const { return m_unit; }
    SyncedTextField *brickField() const { return m_brick; }
    QToolButton *brickLink() const { return m_brickLink; }
    DecimalField *thresholdField() const { return m_threshold; }
    SelectField *intervalField() const { return m_interval; }
    QPushButton *saveButton() const { return m_save; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void takeStored();
    // Does nothing when the change leaves the settings equal.
    void set(const std::function<void(AppSettings &)> &change);
    void render();

    AppServices &m_services;
    std::optional<AppSettings> m_working;
    // The last value read or saved; m_working differing from it means unsaved edits.
    std::optional<AppSettings> m_stored;
    // Turned on by a refused save and not turned off again; a valid brick hides the message.
    bool m_showErrors = false;
    // The ERP connection as render() last saw it.
    bool m_erp = false;
    // The callbacks capture the page, so the subscriptions are kept as its members.
    std::vector<Subscription> m_subscriptions;

    AsyncValueView *m_state;
    QWidget *m_form;
    SectionCard *m_card;
    SegmentedChoice *m_version;
    FieldShell *m_versionShell;
    SyncedTextField *m_prefix;
    SelectField *m_taxType;
    SelectField *m_subtype;
    DecimalField *m_rate;
    CodePickerField *m_unit;
    SyncedTextField *m_brick;
    QToolButton *m_brickLink;
    DecimalField *m_threshold;
    SelectField *m_interval;
    QPushButton *m_save;
    ScreenCommands *m_commands;
};

} // namespace ravlo
