// What the program asks of a widget toolkit, and how it gets one.
//
// The toolkit lives in a module of its own (kestrawl-ui-qt.so) that only a
// run showing pages loads, so that silent runs never load the toolkit's
// libraries. The module exports one C function, kToolkitFactorySymbol, of
// type ToolkitFactory. LoadToolkit finds the module, loads it and asks it
// for a Toolkit; every failure (no module, a damaged one, no display to
// show pages on) comes back as an error text, never as a crash.
#pragma once

#include <memory>
#include <string>

#include "ui/folder_source.h"
#include "ui/forms/form_object.h"

namespace kestrawl::ui {

// What a page is built with besides its definition.
struct PageContext {
  FolderSource* folders = nullptr;  // for the file and folder controls; none lists nothing
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Builds the page of a definition and writes a picture of it, at the
  // page's client size, to a PNG file. False with *error when the page
  // cannot be built (an unknown control class) or the file not written.
  virtual bool RenderPage(const forms::Object& page, const PageContext& context, const std::string& png_path,
                          std::string* error) = 0;

  // Builds the page and describes the widgets it made, one line each
  // ("Name Kind x,y wxh ..."), for debugging and tests.
  virtual bool DescribePage(const forms::Object& page, const PageContext& context, std::string* description,
                            std::string* error) = 0;
};

// The module's file name, looked for beside the running program.
inline constexpr char kToolkitModuleName[] = "kestrawl-ui-qt.so";
// The factory the module exports, and the interface version it is asked for.
inline constexpr char kToolkitFactorySymbol[] = "kestrawl_create_toolkit";
inline constexpr int kToolkitInterfaceVersion = 1;
// Returns a new toolkit, or null with *error set (a version it does not
// speak, no display, a toolkit that cannot start).
using ToolkitFactory = Toolkit* (*)(int interface_version, std::string* error);

// The folder of the running program (from /proc/self/exe), without a
// trailing slash; empty when it cannot be read.
std::string ProgramFolder();

// Loads the toolkit module at `module_path` (empty: kToolkitModuleName in
// ProgramFolder()) and creates its toolkit. Null with *error on failure.
// A loaded module stays loaded until the process ends: the toolkit's
// libraries cannot be unloaded safely.
std::unique_ptr<Toolkit> LoadToolkit(const std::string& module_path, std::string* error);

// Loads the module as LoadToolkit does and finds one of its functions; null
// with *error when the module or the function is missing.
void* LoadToolkitSymbol(const std::string& module_path, const char* symbol_name, std::string* error);

}  // namespace kestrawl::ui
