// A small native engine host for the engine tests: settings in a map (names
// compared without regard to case), questions recorded and answered with
// `answer`, trace lines and progress reports kept, and a fixed engine cache
// folder, data folder and file groups.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/native/native_host.h"

namespace kestrawl::engine::native {

struct Prompt {
  std::string caption;
  std::string text;
};

struct ProgressReport {
  std::string text;
  int64_t min = 0, max = 0, position = 0;
};

class FakeHost : public NativeHost {
 public:
  std::string Setting(std::string_view name) const override {
    const auto it = settings.find(base::AsciiUpper(std::string(name)));
    return it == settings.end() ? "" : it->second;
  }
  void ChangeSetting(std::string_view name, const std::string& value, const char*) override {
    settings[base::AsciiUpper(std::string(name))] = value;
  }
  bool Progress(std::string_view text, int64_t min, int64_t max, int64_t position) override {
    reports.push_back({std::string(text), min, max, position});
    return !stop;
  }
  bool StopRequested() const override { return stop; }
  bool Silent() const override { return silent; }
  Answer Ask(const std::string& caption, const std::string& text, AskIcon) override {
    prompts.push_back({caption, text});
    return answer;
  }
  void Trace(const std::string& line) override { trace.push_back(line); }
  std::string CacheFolder() const override { return cache_folder; }
  std::string InstanceCode() const override { return Setting("PRODUCTCODE"); }
  std::string DataFolder() const override { return data_folder; }
  std::vector<GroupFile> FileGroup(const std::string& key) const override {
    const auto it = groups.find(base::AsciiUpper(key));
    return it == groups.end() ? std::vector<GroupFile>{} : it->second;
  }

  std::map<std::string, std::string> settings;  // upper-case names
  std::vector<Prompt> prompts;
  Answer answer = Answer::kNo;
  std::vector<std::string> trace;
  std::vector<ProgressReport> reports;
  bool silent = false;
  bool stop = false;
  std::string cache_folder = "C:\\ProgramData\\Engine Cache\\";
  std::string data_folder;
  std::map<std::string, std::vector<GroupFile>> groups;  // upper-case keys
};

}  // namespace kestrawl::engine::native
