/*
 * Makes one controller entry per set of editor arguments: the family's function returns a
 * StateEntry, and the entry's build creates the controller. Both kinds dispose their controller
 * when the entry goes, and the receipt editor is also told about changes of the POS profile.
 */
#include "presentation/app/services/editor_entries.h"

#include "presentation/app/services/app_services.h"

namespace ravlo {

EditorEntries::EditorEntries(AppServices &services)
    : invoiceEditorProvider([&services](const EditorArgs &args) {
          return StateEntry<InvoiceEditorController>(
              QStringLiteral("invoiceEditorProvider"),
              [&services, args](auto &s) {
                  // The arguments were captured by value, as the build can run after the family's
                  // function has returned and its reference parameter has ended.
                  auto controller = std::make_shared<InvoiceEditorController>(services, args);
                  // A strong pointer in the callback would make the entry's own clean-up list keep
                  // the controller alive.
                  std::weak_ptr<InvoiceEditorController> weak = controller;
                  s.onDispose([weak] {
                      if (auto c = weak.lock())
                          c->dispose();
                  });
                  return controller;
              },
              EntryOptions{.autoDispose = true});
      }),
      receiptEditorProvider([&services](const ReceiptEditorArgs &args) {
          return StateEntry<ReceiptEditorController>(
              QStringLiteral("receiptEditorProvider"),
              [&services, args](auto &s) {
                  auto controller = std::make_shared<ReceiptEditorController>(services, args);
                  std::weak_ptr<ReceiptEditorController> weak = controller;
                  s.onDispose([weak] {
                      if (auto c = weak.lock())
                          c->dispose();
                  });
                  if (args.mode != ReceiptEditorMode::correction) {
                      // Listens instead of watching: a watch would build a new controller at each
                      // profile change and lose the state of the open editor, while posChanged()
                      // updates the one in use. In a correction no listener is registered, so a
                      // later profile change does not reach it.
                      s.listen(services.receipts.thisPosProvider,
                               std::function<void(const std::optional<PosProfile> &)>(
                                   [weak](const std::optional<PosProfile> &profile) {
                                       if (auto c = weak.lock())
                                           c->posChanged(profile);
                                   }));
                  }
                  return controller;
              },
              EntryOptions{.autoDispose = true});
      })
{
}

} // namespace ravlo
