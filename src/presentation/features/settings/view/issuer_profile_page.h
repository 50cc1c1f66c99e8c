/*
 * Declares a settings page that edits an issuer's details, activities and branches, and the widget
 * that edits a single branch. Each branch editor holds its own copy of a branch and speaks to its
 * owner through signals, so the list of branches stays the page's business. On the page a change
 * is passed as a function over a profile, and the working copy is kept together with the key it
 * belongs to. Stored and baseline copies are held apart from it, so an edit need not touch them.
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
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class CodePickerField;
class FormGridLayout;
class ModalChip;
class ScreenCommands;
class SectionCard;
class SyncedTextField;

// One branch of the issuer: its id, label and the address parts the authority needs; the parts
// not shown are carried over unchanged.
class BranchEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BranchEditor(QWidget *parent = nullptr);

    void setBranch(const IssuerBranch &branch, bool isDefault, bool removable);
    // Returns a reference into the editor, so it must not be kept after the editor is deleted.
    const IssuerBranch &branch() const { return m_branch; }

    QPushButton *makeDefaultButton() const { return m_makeDefault; }
    ModalChip *defaultChip() const { return m_defaultChip; }
    QToolButton *removeButton() const { return m_remove; }
    // QList::at() does no recovery for a bad index: it must lie between 0 and one less than the
    // number of fields.
    SyncedTextField *field(int index) const { return m_fields.at(index); }

Q_SIGNALS:
    // Carries the whole branch, not the single part that was edited.
    void changed(const IssuerBranch &branch);
    void makeDefault();
    void remove();

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void edit(const std::function<void(IssuerBranch &)> &change);

    IssuerBranch m_branch;
    bool m_isDefault = false;
    QWidget *m_row;
    // Starts null, unlike the button beside it, so code that uses defaultChip() has to allow for
    // null.
    ModalChip *m_defaultChip = nullptr;
    QPushButton *m_makeDefault;
    QToolButton *m_remove;
    QList<SyncedTextField *> m_fields;
};

// The issuer of the current environment, edited on a working copy that only Save stores, under
// the environment it was taken from.
class IssuerProfilePage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit IssuerProfilePage(AppServices &services, QWidget *parent = nullptr);

    static bool validRin(const QString &text);
    // The stored profile as the page edits it: a profile without branches gets a head office.
    static IssuerProfile normalised(IssuerProfile profile);

    // Empty while there is no working copy, so test it before reading through it.
    const std::optional<IssuerProfile> &working() const { return m_working; }
    const QString &workingKey() const { return m_workingKey; }
    bool saving() const { return m_saving; }
    QCoro::Task<> save();

    // What the user does on the page.
    void chooseActivity(const QString &code);
    void makeDefaultActivity(const QString &code);
    void removeActivity(const QString &code);
    void addBranch();

    SyncedTextField *rinField() const { return m_rin; }
    SyncedTextField *nameField() const { return m_name; }
    CodePickerField *activityPicker() const { return m_picker; }
    QList<QPushButton *> activityChips() const;
    QList<BranchEditor *> branchEditors() const { return m_editors; }
    QPushButton *addBranchButton() const { return m_addBranch; }
    QPushButton *saveButton() const { return m_save; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void takeStored();
    void update(const std::function<void(IssuerProfile &)> &change);
    void render();
    void renderChips();
    void renderBranches();
    void makePicker();

    // Held by reference: the services must outlive the page.
    AppServices &m_services;
    std::optional<IssuerProfile> m_working;
    QString m_workingKey;
    std::optional<IssuerProfile> m_stored;
    QString m_storedKey;
    std::optional<IssuerProfile> m_baseline;
    bool m_saving = false;
    std::vector<Subscription> m_subscriptions;

    AsyncValueView *m_state;
    QWidget *m_form;
    SectionCard *m_profileCard;
    SyncedTextField *m_rin;
    SyncedTextField *m_name;
    SectionCard *m_activityCard;
    QWidget *m_chips;
    FormGridLayout *m_chipsLayout;
    QVBoxLayout *m_activityLayout;
    CodePickerField *m_picker = nullptr;
    // No real count is -1, so the starting value differs from every count it can be compared with.
    qsizetype m_pickerCount = -1;
    SectionCard *m_branchCard;
    QPushButton *m_addBranch;
    QVBoxLayout *m_branchesLayout;
    QList<BranchEditor *> m_editors;
    QList<QWidget *> m_dividers;
    QPushButton *m_save;
    ScreenCommands *m_commands;
};

} // namespace ravlo
