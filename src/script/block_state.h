// The interpreter's control state: where the run stands in the command list
// and in its blocks, loops and include scripts (BlockState), and the wizard
// loop the "Display Dialog" commands drive (WizardLoop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl::script {

struct ForEachState {
  std::string variable;
  std::string rest;
  std::string delimiter;
};

struct BlockState {
  size_t pc = 0;                     // index of the next command to fetch
  int taken_if = 0;                  // open "If" blocks whose branch is running
  bool skip_to_branch = false;
  bool skip_to_end = false;
  bool end_pending = false;
  std::vector<std::string> loop_stack;  // "While", "Repeat", "For Each"
  std::vector<ForEachState> for_each;
  std::vector<std::string> include_saves;  // saved block state per include level
  int include_depth = 0;
  std::string include_result;        // result-variable part of the current include marker
  std::vector<std::pair<std::string, size_t>> labels;  // upper-case name, command index
  std::vector<std::string> install_state;  // "SKIP", "FALSE" or "TRUE" per command
};

struct WizardLoop {
  bool wizard_active = false;
  int wizard_direction = 1;          // +1 next, -1 back, 0 leave the loop
  bool just_left_wizard = false;
  uintptr_t dialog_handle = 0;       // wizard dialog on screen, 0 when none
};

}  // namespace kestrawl::script
