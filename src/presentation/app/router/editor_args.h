#pragma once

#include "domain/entities/document_type.h"

#include <QHash>
#include <QString>

#include <optional>

namespace ravlo {

// What an invoice editor opens: a stored draft, or the source of a new draft. Equal arguments
// share one editor.
struct EditorArgs
{
    std::optional<QString> draftId;
    DocumentTypeCode type = DocumentTypeCode::invoice;
    std::optional<QString> referenceUuid;
    std::optional<QString> copyDraftId;
    std::optional<QString> copyDocumentUuid;
    std::optional<QString> receiverId;
    // Which opening of a copy this is: every "Make a copy" makes its own draft, so two openings of
    // the same source are two editors.
    int opening = 0;

    static EditorArgs create(DocumentTypeCode type = DocumentTypeCode::invoice,
                             std::optional<QString> referenceUuid = std::nullopt,
                             std::optional<QString> receiverId = std::nullopt)
    {
        EditorArgs args;
        args.type = type;
        args.referenceUuid = std::move(referenceUuid);
        args.receiverId = std::move(receiverId);
        return args;
    }
    static EditorArgs existing(QString draftId)
    {
        EditorArgs args;
        args.draftId = std::move(draftId);
        return args;
    }
    static EditorArgs copyOfDraft(QString copyDraftId)
    {
        EditorArgs args;
        args.copyDraftId = std::move(copyDraftId);
        return args;
    }
    static EditorArgs copyOfDocument(QString copyDocumentUuid)
    {
        EditorArgs args;
        args.copyDocumentUuid = std::move(copyDocumentUuid);
        return args;
    }

    friend bool operator==(const EditorArgs &, const EditorArgs &) = default;
};

size_t qHash(const EditorArgs &args, size_t seed = 0);

// How a receipt editor starts.
enum class ReceiptEditorMode { sale, returnOf, returnWithoutReference, correction, copy, saved };

// The receipt editor's mode and the receipt or draft it starts from (none for a sale and a return
// without reference).
struct ReceiptEditorArgs
{
    ReceiptEditorMode mode = ReceiptEditorMode::sale;
    std::optional<QString> id;

    friend bool operator==(const ReceiptEditorArgs &, const ReceiptEditorArgs &) = default;
};

size_t qHash(const ReceiptEditorArgs &args, size_t seed = 0);

} // namespace ravlo
