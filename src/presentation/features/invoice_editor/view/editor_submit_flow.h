#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ravlo {

class InvoiceEditorController;
class Router;

// What the editor's save, copy and submit flows need: the controller, the values read when the
// flow starts, and the view they report on. A flow stops at its next step once the view is gone.
struct EditorFlow
{
    QPointer<QWidget> view;
    std::shared_ptr<InvoiceEditorController> editor;
    QPointer<Router> router;
    // Shows the problems of a draft that failed its checks.
    std::function<void()> showProblems = [] {};
};

// Saves now; says "saved" (through `saved`) or shows the failure's sentence.
QCoro::Task<> saveEditorDraft(EditorFlow flow, std::function<void()> saved);
// Writes what is pending, then opens a copy of the draft.
QCoro::Task<> copyEditorDraft(EditorFlow flow);
// Checks the draft, asks before sending it to `environment`, sends, and opens the submission.
QCoro::Task<> submitEditorDraft(EditorFlow flow, QString environment);

} // namespace ravlo
