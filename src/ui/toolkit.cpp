/*
 * Finds the toolkit module, loads it with dlopen and resolves its factory, then asks the factory
 * for a Toolkit of kToolkitInterfaceVersion. Each step that fails writes its own error text and
 * returns null, so a caller only checks the result and shows *error.
 */
#include "ui/toolkit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kestrawl::ui {

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink does not add a terminator, so the returned length builds the string. A return of 0 or
  // -1 gives an empty folder.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // For /opt/setup/kestrawl the folder is /opt/setup; a path without a slash gives an empty
  // folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void* LoadToolkitSymbol(const std::string& module_path, const char* symbol_name, std::string* error) {
  std::string path = module_path;
  if (path.empty()) {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
      *error = "cannot find the user interface module: the program's own folder is unknown";
      return nullptr;
    }
    path = folder + "/" + kToolkitModuleName;
  }
  // Checking existence first gives a missing module its own message, apart from one that dlopen
  // rejects.
  if (access(path.c_str(), F_OK) != 0) {
    *error = "the user interface module " + path + " is missing";
    return nullptr;
  }
  // RTLD_NODELETE: the toolkit's libraries register exit handlers and
  // thread-local data that must outlive any handle.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = "the user interface module " + path + " cannot be loaded: " + (why ? why : "unknown reason");
    return nullptr;
  }
  void* symbol = dlsym(handle, symbol_name);
  if (symbol == nullptr) *error = "the user interface module " + path + " has no " + symbol_name + " function";
  return symbol;
}

std::unique_ptr<Toolkit> LoadToolkit(const std::string& module_path, std::string* error) {
  void* symbol = LoadToolkitSymbol(module_path, kToolkitFactorySymbol, error);
  if (symbol == nullptr) return nullptr;
  const auto factory = reinterpret_cast<ToolkitFactory>(symbol);
  std::string why;
  // The factory is told which interface version the program speaks, and any reason it refuses
  // lands in `why`.
  Toolkit* toolkit = factory(kToolkitInterfaceVersion, &why);
  if (toolkit == nullptr) {
    *error = "the user interface cannot start: " + (why.empty() ? std::string("unknown reason") : why);
    return nullptr;
  }
  return std::unique_ptr<Toolkit>(toolkit);
}

}  // namespace kestrawl::ui
