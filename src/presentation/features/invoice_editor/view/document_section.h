#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoice_editor/view/header_section.h"

#include "domain/entities/settings.h"

#include <optional>

class QAction;

namespace ravlo {

class CodePickerField;
class DateField;
class FieldShell;
class SegmentedChoice;
class SelectField;
class TimeField;

// The version of the document format as a segmented choice; its error is the validator's version
// error, shown untouched, and otherwise a hint explains the chosen version.
class VersionField final : public QWidget
{
    Q_OBJECT
public:
    explicit VersionField(QWidget *parent = nullptr);
    void update(const EditorScope &scope);

    SegmentedChoice *choice() const { return m_choice; }
    FieldShell *shell() const { return m_shell; }

Q_SIGNALS:
    void chosen(const QString &version);

private:
    SegmentedChoice *m_choice;
    FieldShell *m_shell;
    QStringList m_offered;
};

// What identifies the document: type, version, internal id, activity, issue date and time, and by
// type the original documents and the service delivery date.
class DocumentSection final : public HeaderSection
{
    Q_OBJECT
public:
    explicit DocumentSection(QWidget *parent = nullptr);

    SelectField *typeField() const { return m_type; }
    VersionField *versionField() const { return m_version; }
    SyncedTextField *internalIdField() const { return m_internalId; }
    QAction *generateAction() const { return m_generate; }
    CodePickerField *activityField() const { return m_activity; }
    DateField *issueDateField() const { return m_issueDate; }
    TimeField *issueTimeField() const { return m_issueTime; }
    SyncedTextField *referencesField() const { return m_references; }
    DateField *serviceDateField() const { return m_serviceDate; }

    // "abc, def  ghi," → ABC, DEF, GHI: split at runs of commas and blanks, upper-cased.
    static QStringList parseReferences(const QString &text);

protected:
    void refresh() override;

private:
    void watchProfile();
    void pickIssueDate(const DateTime &day);
    void pickIssueTime(int hour, int minute);
    QList<CodeEntry> activityOptions() const;
    const Clock &clock() const;

    SelectField *m_type;
    VersionField *m_version;
    SyncedTextField *m_internalId;
    QAction *m_generate;
    CodePickerField *m_activity;
    QWidget *m_issueRow;
    DateField *m_issueDate;
    TimeField *m_issueTime;
    SyncedTextField *m_references;
    DateField *m_serviceDate;

    std::optional<IssuerProfile> m_profile;
    std::optional<QList<QString>> m_shownActivityCodes;
    Subscription m_profileWatch;
    bool m_watching = false;
};

} // namespace ravlo
