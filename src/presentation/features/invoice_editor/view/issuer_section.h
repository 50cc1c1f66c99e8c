#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoice_editor/view/header_section.h"

#include "domain/entities/settings.h"

#include <optional>

class QPushButton;
class QToolButton;

namespace ravlo {

class AddressFields;
class SelectField;

// The issuer of the document: a copy of the issuer profile kept in the draft, edited here only;
// with two or more branches in the profile, picking a branch replaces the whole address.
class IssuerSection final : public HeaderSection
{
    Q_OBJECT
public:
    explicit IssuerSection(QWidget *parent = nullptr);

    SyncedTextField *rinField() const { return m_rin; }
    SyncedTextField *nameField() const { return m_name; }
    SyncedTextField *branchIdField() const { return m_branchId; }
    SelectField *branchField() const { return m_branch; }
    AddressFields *address() const { return m_address; }
    QToolButton *editProfileIcon() const { return m_editIcon; }
    QPushButton *editProfileButton() const { return m_editText; }

protected:
    void refresh() override;

private:
    void pickBranch(const QString &branchId);
    void openProfile() const;

    SyncedTextField *m_rin;
    SyncedTextField *m_name;
    SyncedTextField *m_branchId;
    SelectField *m_branch;
    AddressFields *m_address = nullptr;
    QToolButton *m_editIcon;
    QPushButton *m_editText;

    std::optional<IssuerProfile> m_profile;
    Subscription m_profileWatch;
    bool m_english = false;
};

} // namespace ravlo
