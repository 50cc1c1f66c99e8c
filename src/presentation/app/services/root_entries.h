#pragma once

#include "core/logging/log_buffer.h"
#include "core/utils/clock.h"
#include "data/backup/backup_file.h"
#include "data/backup/backup_restorer.h"
#include "data/local/database/app_database.h"
#include "data/remote/time_source.h"
#include "data/signing/known_pkcs11_libraries.h"
#include "data/signing/pin_access.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/settings.h"
#include "presentation/app/container/kinds.h"

#include <functional>
#include <memory>

namespace ravlo {

// Replaces the database and key-store entries with a backup's (the backup restorer's operation).
using RestoreOperation = std::function<QCoro::Task<RestoreResult>(BackupContents)>;
// Starts the session host's restore cycle with a backup.
using RestoreBackupFunction = std::function<QCoro::Task<>(BackupContents)>;

// The entries that the session host and the start-up override.
struct RootEntries
{
    Entry<std::shared_ptr<AppDatabase>> appDatabaseProvider{
        QStringLiteral("appDatabaseProvider"),
        [](auto &) -> std::shared_ptr<AppDatabase> { throw std::logic_error("Override appDatabaseProvider"); }};
    Entry<std::shared_ptr<const CodeTables>> codeTablesProvider{
        QStringLiteral("codeTablesProvider"),
        [](auto &) -> std::shared_ptr<const CodeTables> { throw std::logic_error("Override codeTablesProvider"); }};
    Entry<std::shared_ptr<LogBuffer>> logBufferProvider{QStringLiteral("logBufferProvider"),
                                                        [](auto &) { return std::make_shared<LogBuffer>(500); }};
    Entry<AppLanguage> initialLanguageProvider{QStringLiteral("initialLanguageProvider"),
                                               [](auto &) { return AppLanguage::ar; }};
    // Without an override every PIN request is answered as cancelled.
    Entry<PinPrompt> pinPromptProvider{QStringLiteral("pinPromptProvider"),
                                       [](auto &) { return cancellingPinPrompt(); }};
    // None (an empty function) unless the session host provides its restore cycle.
    Entry<RestoreBackupFunction> restoreBackupProvider{QStringLiteral("restoreBackupProvider"),
                                                       [](auto &) { return RestoreBackupFunction(); }};
    // Test seams: the clock of the repositories and services, and the token drivers looked for.
    Entry<const Clock *> clockProvider{QStringLiteral("clockProvider"), [](auto &) { return &Clock::system(); }};
    Entry<QList<KnownPkcs11Library>> knownPkcs11LibrariesProvider{QStringLiteral("knownPkcs11LibrariesProvider"),
                                                                  [](auto &) { return KnownPkcs11Libraries::all(); }};
    // Test seam: the timers of the background receipt queue and the limiters of every authority client.
    Entry<std::shared_ptr<TimeSource>> timeSourceProvider{QStringLiteral("timeSourceProvider"),
                                                          [](auto &) { return TimeSource::system(); }};
};

} // namespace ravlo
