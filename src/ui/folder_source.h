// What the file and folder controls of a page list: the folders, files and
// drives of the machine the setup runs on, by Windows path; and the files a
// page shows (HTML documents, pictures). The pages never
// read the host's file system; the program passes an implementation over
// its machine (a test passes a fixed one).
#pragma once

#include <string>
#include <vector>

namespace kestrawl::ui {

struct FolderItem {
  std::string name;    // "Program Files", "readme.txt"
  bool folder = false;
};

class FolderSource {
 public:
  virtual ~FolderSource() = default;
  // The entries of a folder ("C:\Program Files"), folders and files mixed,
  // in the order they should be shown; false when the folder cannot be read.
  virtual bool List(const std::string& folder, std::vector<FolderItem>* items) = 0;
  // The drive letters in use, upper case ("CZ").
  virtual std::string Drives() = 0;
  // A file's bytes (a page's HTML document, a picture); false when it
  // cannot be read.
  virtual bool ReadFile(const std::string& path, std::string* data) {
    (void)path;
    (void)data;
    return false;
  }
};

}  // namespace kestrawl::ui
