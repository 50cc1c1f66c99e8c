/*
 * Fills the issuer card of the invoice and writes its edits back to the draft. Field signals go
 * through bindText, change or touch with the path of the field concerned, and refresh then copies
 * the draft's issuer back into the widgets along with the errors found under those same paths. The
 * issuer profile is watched separately and supplies the branch list and the subtitle, while the
 * field values come from the draft. The address fields and the profile watch are made on the first
 * refresh, so a scope must be set before it runs.
 */
#include "presentation/features/invoice_editor/view/issuer_section.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/receiver_block.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx issuerTitle{u"Issuer", u"المُصدِر"};
constexpr Tx fromProfile{u"From your issuer profile", u"من ملف المُصدِر"};
constexpr Tx noProfile{u"No issuer profile yet — the issuer section is empty.",
                       u"لا يوجد ملف للمُصدِر بعد — قسم المُصدِر فارغ."};
constexpr Tx editProfile{u"Edit issuer profile", u"تعديل ملف المُصدِر"};
constexpr Tx rinLabel{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx nameLabel{u"Name", u"الاسم"};
constexpr Tx branchIdLabel{u"Branch ID", u"رقم الفرع"};
constexpr Tx branchLabel{u"Branch", u"الفرع"};

// These paths serve both to report an edit and to look up the error shown at the field, so both
// uses must keep the same spelling.
const QString idPath = QStringLiteral("issuer.id");
const QString namePath = QStringLiteral("issuer.name");
const QString branchPath = QStringLiteral("issuer.address.branchId");

} // namespace

IssuerSection::IssuerSection(QWidget *parent) : HeaderSection(parent)
{
    m_rin = new SyncedTextField(QString(), QString(), m_gridHost);
    m_rin->setKeyboard(SyncedTextField::Keyboard::number);
    m_name = new SyncedTextField(QString(), QString(), m_gridHost);
    m_branchId = new SyncedTextField(QString(), QString(), m_gridHost);
    m_branch = new SelectField(QString(), m_gridHost);
    m_grid->addWidget(m_rin);
    m_grid->addWidget(m_name);
    m_grid->addWidget(m_branchId);
    m_grid->addWidget(m_branch);

    auto *trailing = new QWidget(this);
    auto *actions = new QHBoxLayout(trailing);
    actions->setContentsMargins(0, 0, 0, 0);
    m_editIcon = new QToolButton(trailing);
    m_editIcon->setAutoRaise(true);
    m_editText = new QPushButton(trailing);
    m_editText->setProperty("variant", QStringLiteral("text"));
    actions->addWidget(m_editIcon);
    actions->addWidget(m_editText);
    setUpCard(IconSubject::storefront, trailing);

    // The two identifiers are trimmed before they are stored, so pasting " 12 " puts "12" in the
    // draft. The name is stored as typed, spaces included.
    bindText(m_rin, idPath, [](InvoiceDraft &d, const QString &text) { d.issuer.id = text.trimmed(); });
    bindText(m_name, namePath, [](InvoiceDraft &d, const QString &text) { d.issuer.name = text; });
    bindText(m_branchId, branchPath, [](InvoiceDraft &d, const QString &text) { d.issuer.address.branchId = text.trimmed(); });
    connect(m_branch, &SelectField::changed, this, &IssuerSection::pickBranch);
    connect(m_editIcon, &QToolButton::clicked, this, &IssuerSection::openProfile);
    connect(m_editText, &QPushButton::clicked, this, &IssuerSection::openProfile);
}

// Copies the chosen profile branch into the draft. An id that matches no branch, or a profile not
// loaded yet, leaves the draft as it was.
void IssuerSection::pickBranch(const QString &branchId)
{
    if (!m_profile)
        return;
    for (const IssuerBranch &branch : m_profile->branches) {
        if (branch.branchId != branchId)
            continue;
        // The branch's address replaces whatever was typed.
        AddressDraft address = branch.address;
        // Id and country are set after the copy, so they win over whatever the branch's stored
        // address holds in those two fields.
        address.branchId = branch.branchId;
        address.country = QStringLiteral("EG");
        // The edit captures the local address by reference, so it has to run before this method
        // returns. The whole address changes, but the edit is reported under the branch path
        // alone.
        change([&address](InvoiceDraft &d) { d.issuer.address = address; }, branchPath);
        return;
    }
}

void IssuerSection::openProfile() const
{
    // The buttons are connected in the constructor, before a scope exists, and the router is
    // reached through the scope.
    if (!hasScope())
        return;
    AppServices &services = scope().services;
    services.container().read(services.shell.routerProvider)->go(QStringLiteral("/settings?section=issuer"));
}

void IssuerSection::refresh()
{
    AppServices &services = scope().services;
    const AppLocalizations &l10n = scope().l10n;
    if (!m_address) {
        // Made with the first scope: the address fields need the code tables.
        m_address = new AddressFields(*services.container().read(services.root.codeTablesProvider),
                                      QStringLiteral("issuer.address"), false, m_gridHost);
        for (QWidget *w : m_address->widgets())
            m_grid->addWidget(w);
        connect(m_address, &AddressFields::changed, this, [this](const AddressDraft &address, const QString &path) {
            change([&address](InvoiceDraft &d) { d.issuer.address = address; }, path);
        });
        connect(m_address, &AddressFields::touched, this, [this](const QString &path) { touch(path); });
        // Subscribed once, inside the first-scope block. m_address is already set here, so a
        // refresh started by this callback does not enter the block again.
        m_profileWatch = services.container().listen(
            services.settings.issuerProfileProvider,
            std::function<void(const AsyncValue<IssuerProfile> &)>([this](const AsyncValue<IssuerProfile> &profile) {
                m_profile = profile.value;
                refresh();
            }));
        m_profile = services.container().read(services.settings.issuerProfileProvider).value;
        // Stored as the opposite of the current language so that the comparison below differs on
        // the first pass and the new address fields get their texts.
        m_english = !l10n.isEnglish();
    }
    if (m_english != l10n.isEnglish()) {
        m_english = l10n.isEnglish();
        m_address->retranslate();
    }
    const PartyDraft &issuer = draft().issuer;
    card()->setTitle(issuerTitle.text(l10n));
    // A profile that exists but is incomplete gets the same subtitle as a missing one.
    card()->setSubtitle(m_profile && m_profile->isComplete() ? fromProfile.text(l10n) : noProfile.text(l10n));
    const J8Tokens &t = J8Tokens::of(this);
    m_editIcon->setIcon(themedIcon(IconSubject::edit, t.inkSoft));
    m_editIcon->setToolTip(editProfile.text(l10n));
    m_editIcon->setVisible(scope().compactWindow);
    m_editText->setText(editProfile.text(l10n));
    m_editText->setVisible(!scope().compactWindow);

    m_rin->setLabel(rinLabel.text(l10n));
    m_rin->setValue(issuer.id);
    m_rin->setError(error(idPath));
    m_name->setLabel(nameLabel.text(l10n));
    m_name->setValue(issuer.name);
    m_name->setError(error(namePath));

    const QList<IssuerBranch> branches = m_profile ? m_profile->branches : QList<IssuerBranch>{};
    // With zero or one branch the id is typed; from two on it is picked from a list. Both fields
    // are filled either way, so the right value is in place when a profile update swaps them.
    const bool choose = branches.size() >= 2;
    m_branchId->setVisible(!choose);
    m_branch->setVisible(choose);
    m_branchId->setLabel(branchIdLabel.text(l10n));
    m_branchId->setValue(issuer.address.branchId);
    m_branchId->setError(error(branchPath));
    QList<SelectField::Item> items;
    for (const IssuerBranch &b : branches)
        items << SelectField::Item{b.branchId, Formats::join({b.branchId, b.label})};
    m_branch->setLabel(branchLabel.text(l10n));
    m_branch->setItems(items);
    m_branch->setValue(issuer.address.branchId);
    m_branch->setError(error(branchPath));

    m_address->setAddress(issuer.address);
    m_address->setIssueFor([this](const QString &path) { return error(path); });
    m_address->setShowOptional(optionalShown());
    // Fields were shown or hidden above, so the grid must drop its cached geometry and place them
    // again.
    m_grid->invalidate();
}

} // namespace ravlo
