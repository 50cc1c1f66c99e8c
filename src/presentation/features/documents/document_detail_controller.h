#pragma once

#include "domain/entities/document_details.h"
#include "presentation/app/container/kinds.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace ravlo {

class AppServices;

// One authority document's details for its pane: fetched without forcing (a fresh local copy is
// served), refreshed on demand, and the single-document requests, each followed by a refresh and
// a reload of the documents list.
class DocumentDetailController final : public StateHolder<DocumentDetails>
{
public:
    DocumentDetailController(AppServices &services, QString uuid);

    const QString &uuid() const { return m_uuid; }

    // The current details stay shown until the answer replaces them (or an error does).
    QCoro::Task<> refresh();
    QCoro::Task<> cancel(QString reason);
    QCoro::Task<> reject(QString reason);
    QCoro::Task<> declineCancellation();
    QCoro::Task<> declineRejection();

protected:
    QCoro::Task<DocumentDetails> load() override;

private:
    QCoro::Task<> then(std::function<QCoro::Task<>()> request);

    AppServices &m_services;
    QString m_uuid;
    // Whichever refresh ends last sets the state; a refresh outliving the controller sets nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What the pane's actions menu offers for these details, in the menu's order, as action names
// ("print", "share", "credit", "debit", "copy", "cancel", "reject", "declineCancel",
// "declineReject", "link", "refresh").
QStringList documentMenuActions(const DocumentDetails &details, const std::optional<QString> &ownRin, bool compact);

// A fetched PDF: its bytes and file name.
struct FetchedPdf
{
    QByteArray bytes;
    QString name;
    friend bool operator==(const FetchedPdf &, const FetchedPdf &) = default;
};

// File names of the documents' PDFs: the internal id, else the UUID, with every character outside
// A-Z, a-z, 0-9, ".", "_" and "-" as "_"; a name taken earlier in the list gets "-2", "-3"...
QStringList documentPdfNames(const QList<DocumentSummary> &documents);

// Joins PDFs into one, pages document after document; one PDF comes back as it is. Fails with
// UnexpectedFailure on bytes that are not a readable PDF.
QByteArray mergePdfs(const QList<QByteArray> &pdfs);

// Where PDFs leave the program: saved (returns how many), printed under a job name, merged.
class PdfOutput
{
public:
    virtual ~PdfOutput() = default;
    virtual QCoro::Task<int> keep(QList<FetchedPdf> files) = 0;
    virtual QCoro::Task<> print(QByteArray bytes, QString name) = 0;
    virtual QCoro::Task<QByteArray> merge(QList<QByteArray> pdfs) = 0;
};

// The PDFs fetched this session that are kept: at most `bound` bytes, the least recently used
// dropped first. Failed fetches are never kept, so a later save asks again.
class PdfKeeper final
{
public:
    explicit PdfKeeper(AppServices &services, qint64 bound = qint64(64) * 1024 * 1024);
    ~PdfKeeper();

    // The PDF of that document, from the kept ones or fetched (and kept when fetched).
    QCoro::Task<QByteArray> bytes(QString uuid);
    void setBound(qint64 bound);
    qint64 keptBytes() const;
    QStringList keptUuids() const; // most recently used first
    void clear();
    // Replaced by a new keeper: lets go of everything and keeps nothing more.
    void retire();

private:
    void use(const QString &uuid, qint64 size);
    void trim();

    AppServices &m_services;
    qint64 m_bound;
    bool m_retired = false;
    std::list<std::pair<QString, qint64>> m_order; // most recently used first
    std::map<QString, Subscription> m_holds;
};

// The documents section's detail entries.
struct DocumentDetailEntries
{
    explicit DocumentDetailEntries(AppServices &services);

    // One controller per UUID while a pane shows it; rebuilt when the API client changes.
    Family<StateEntry<DocumentDetailController>, QString> documentDetailProvider;
    // The PDF bytes of a document, from the document repository; released when nothing holds it
    // (the keeper holds the fetched ones).
    Family<Entry<AsyncValue<QByteArray>>, QString> pdfBytesProvider;
    // The kept PDFs; a new (empty) keeper when the document repository changes.
    Entry<std::shared_ptr<PdfKeeper>> pdfKeeperProvider;
    // The output in use; the widget side fills in the platform's.
    Entry<std::shared_ptr<PdfOutput>> pdfOutputProvider;
};

} // namespace ravlo
