/*
 * Sets up an invoice editor the way a user would meet it: a generated draft is saved to a database
 * in a temporary folder, then opened by its id and awaited until its state is there. draftOf()
 * supplies the content and OpenEditor owns everything from the folder to the controller, which is
 * ready for use once the constructor returns. Teardown releases these in the opposite direction
 * and runs the event loop until the database is free.
 */
#pragma once
// An invoice editor open on a stored draft of many lines of two or three taxes, for the
// benchmarks of the editor's controller and of its lines section.
#include "data/local/database/app_database.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/services/app_services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "shipped_code_tables.h"
#include "support/run_task.h"

namespace ravlo::bench {

using namespace Qt::Literals::StringLiterals;

inline InvoiceDraft draftOf(int lines)
{
    InvoiceDraft d;
    d.id = u"bench-draft"_s;
    d.internalId = u"INV-1"_s;
    d.activityCode = u"4620"_s;
    // The one value that differs between runs; the rest follows from the number of lines.
    d.dateTimeIssued = Clock::system().nowUtc();
    AddressDraft address;
    address.branchId = u"0"_s;
    address.governate = u"Cairo"_s;
    address.regionCity = u"Nasr City"_s;
    address.street = u"Abbas El Akkad"_s;
    address.buildingNumber = u"12"_s;
    d.issuer = PartyDraft{PartyType::business, u"100200300"_s, u"شركة المثال"_s, address};
    d.receiver = PartyDraft{PartyType::business, u"200300400"_s, u"العميل"_s, address};
    for (int i = 0; i < lines; ++i) {
        LineDraft l;
        l.id = u"L"_s + QString::number(i);
        l.description = u"صنف رقم "_s + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt},
                   TaxDraft{u"T4"_s, u"W010"_s, Decimal(1), std::nullopt}};
        // Even lines get a third tax, which makes 250 taxes for 100 lines.
        if (i % 2 == 0)
            l.taxes.append(TaxDraft{u"T2"_s, u"Tbl01"_s, Decimal(5), std::nullopt});
        d.lines.append(std::move(l));
    }
    return d;
}

// An editor open on a stored draft of `lines` lines.
struct OpenEditor
{
    explicit OpenEditor(int lines)
    {
        database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(shippedCodeTables())});
        const InvoiceDraft draft = draftOf(lines);
        // Saved before the editor is opened, because the editor is given only the draft's id.
        test::runTask(services->container().read(services->repositories.draftRepositoryProvider)->save(u"none"_s, draft));
        const auto &entry = services->editors.invoiceEditorProvider(EditorArgs::existing(draft.id));
        // The callback is empty; the subscription itself is what is wanted, held from before the
        // load until the destructor.
        watching = services->container().listen<AsyncValue<EditorState>>(entry, [](const auto &) {});
        test::runTask(awaitValue(services->container(), entry));
        controller = services->container().read(entry.holder());
    }

    // Closing the editor writes its last change; the folder goes only once that write let go of
    // the database.
    ~OpenEditor()
    {
        // The controller and the subscription are let go while the container still exists. The
        // wait ends when no one else owns the database, or after ten seconds.
        controller.reset();
        watching = Subscription();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        QDeadlineTimer deadline(10000);
        while (!held.expired() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    OpenEditor(const OpenEditor &) = delete;
    OpenEditor &operator=(const OpenEditor &) = delete;

    // Declared first and so destroyed last, after every member that may use files in it.
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    Subscription watching;
    std::shared_ptr<InvoiceEditorController> controller;
};

} // namespace ravlo::bench
