/*
 * Finds the factory the module exports, calls it with the interface version this side expects, and
 * hands the toolkit it returns to the caller as owner.
 */
#include "ui/wizard/page_toolkit_loader.h"

#include "ui/toolkit.h"

namespace kestrawl::ui::wizard {

std::unique_ptr<PageToolkit> LoadPageToolkit(const std::string& module_path, std::string* error) {
  void* symbol = LoadToolkitSymbol(module_path, kPageToolkitFactorySymbol, error);
  if (symbol == nullptr) return nullptr;
  const auto factory = reinterpret_cast<PageToolkitFactory>(symbol);
  std::string why;
  PageToolkit* toolkit = factory(kPageToolkitInterfaceVersion, &why);
  // A null toolkit becomes the error, and an empty reason from the factory is reported as unknown.
  if (toolkit == nullptr) {
    *error = "the setup's pages cannot be shown: " + (why.empty() ? std::string("unknown reason") : why);
    return nullptr;
  }
  return std::unique_ptr<PageToolkit>(toolkit);
}

}  // namespace kestrawl::ui::wizard
