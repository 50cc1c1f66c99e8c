#pragma once

#include "presentation/app/services/background_entries.h"
#include "presentation/app/services/cloud_entries.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/editor_entries.h"
#include "presentation/app/services/remote_signing_entries.h"
#include "presentation/app/services/repository_entries.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"
#include "presentation/app/services/shell_entries.h"
#include "presentation/app/services/signing_entries.h"
#include "presentation/features/backup/backup_entries.h"
#include "presentation/features/products/catalogue_entries.h"
#include "presentation/features/documents/documents_controller.h"
#include "presentation/features/documents/document_detail_controller.h"
#include "presentation/features/invoices/invoice_entries.h"
#include "presentation/features/receipts/receipt_entries.h"
#include "presentation/features/receipts/receipt_view_entries.h"
#include "presentation/features/dashboard/status_counts_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class AppServices;

// What the start-up and the session host put into a container instead of the defaults.
struct AppOverrides
{
    std::shared_ptr<AppDatabase> database = {};
    std::shared_ptr<const CodeTables> codeTables = {};
    std::shared_ptr<LogBuffer> logBuffer = {};
    std::optional<PinPrompt> pinPrompt = {};
    std::optional<AppLanguage> startLanguage = {};
    std::optional<RestoreBackupFunction> restore = {};
    // Test seam: the key store (an in-memory one in tests).
    std::shared_ptr<SecureStore> secureStore = {};
    // Test seams: the clock, and the token drivers looked for (none, say, while SoftHSM2 is installed).
    const Clock *clock = nullptr;
    std::optional<QList<KnownPkcs11Library>> knownPkcs11Libraries = {};
    std::shared_ptr<TimeSource> timeSource = {};
    // Test seam: the token service (one that wraps the real client, say).
    std::shared_ptr<TokenService> tokenService = {};
    // Test seam: how web addresses are opened.
    std::optional<LinkOpener> linkOpener = {};
    // Test seam: further entries replaced (the catalogue's cloud flag and dialogs, say), named
    // through the services being built.
    std::function<std::vector<Override>(AppServices &)> entries = {};
};

// The one composition root: every entry of the application and the container of one generation.
// Screens get it by reference; the session host makes a new one per generation.
class AppServices final
{
public:
    explicit AppServices(const AppOverrides &overrides);
    // Out of line: an inline destructor made every file that drops the services generate the
    // nodes of every entry.
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    Container &container() { return *m_container; }

    RootEntries root;
    SettingsEntries settings{data};
    DataEntries data{root, settings};
    RepositoryEntries repositories{root, data};
    SigningEntries signing{root, data, settings, repositories, cloud, remoteSigning};
    CloudEntries cloud{root, data, settings};
    RemoteSigningEntries remoteSigning{root, data, cloud};
    ShellEntries shell{data};
    BackgroundEntries background{data, settings};
    ReceiptEntries receipts{root, data, settings, repositories};
    ReceiptViewEntries receiptViews{root, data, receipts};
    EditorEntries editors{*this};
    BackupEntries backup{root, data};
    CatalogueEntries catalogue{cloud};
    InvoiceEntries invoices{*this};
    DocumentEntries documents{*this};
    DocumentDetailEntries documentDetails{*this};
    DashboardEntries dashboard{repositories};

private:
    // Declared last: released first, before the entries it refers to.
    std::unique_ptr<Container> m_container;
};

} // namespace ravlo
