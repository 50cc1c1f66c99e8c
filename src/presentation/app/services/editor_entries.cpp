#include "presentation/app/services/editor_entries.h"

namespace ravlo {

EditorEntries::EditorEntries(AppServices &services)
    : invoiceEditorProvider([&services](const EditorArgs &args) {
          return StateEntry<InvoiceEditorController>(
              QStringLiteral("invoiceEditorProvider"),
              [&services, args](auto &s) {
                  auto controller = std::make_shared<InvoiceEditorController>(services, args);
                  std::weak_ptr<InvoiceEditorController> weak = controller;
                  s.onDispose([weak] {
                      if (auto c = weak.lock())
                          c->dispose();
                  });
                  return controller;
              },
              EntryOptions{.autoDispose = true});
      })
{
}

} // namespace ravlo
