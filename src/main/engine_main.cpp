// Process entry of the engine stub. The engine works on the simulated
// machine named by KESTRAWL_MACHINE (or the default machine); its own
// command line is exactly the setup's.
//
// Test hooks (reliability tests drive real setups with them; the variables
// are removed from the environment so that child processes do not see them):
//   KESTRAWL_TEST_KILL_AT_CALL=N       the process kills itself with SIGKILL,
//                                      as an operator or a crash would, at its
//                                      Nth call into the machine;
//   KESTRAWL_TEST_FAIL_AT_CALL=N:CODE  the Nth call fails with Win32 error CODE;
//   KESTRAWL_TEST_COUNT_CALLS=FILE     the number of calls made is written to
//                                      FILE (a host path) at the end;
//   KESTRAWL_TEST_SLOW_CALLS=MS        every call into the machine takes MS
//                                      milliseconds longer (a slow disk), so
//                                      a test can watch a run at work.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "base/number_text.h"
#include "bootstrap/entry.h"
#include "platform/fault_injection.h"
#include "platform/sim/sim_machine.h"
#include "ui/message_host.h"

namespace {

// Takes a test hook variable out of the environment.
std::optional<std::string> TakeTestHook(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text = value;
  unsetenv(name);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  const std::optional<std::string> kill_at = TakeTestHook("KESTRAWL_TEST_KILL_AT_CALL");
  const std::optional<std::string> fail_at = TakeTestHook("KESTRAWL_TEST_FAIL_AT_CALL");
  const std::optional<std::string> count_file = TakeTestHook("KESTRAWL_TEST_COUNT_CALLS");
  const std::optional<std::string> slow_calls = TakeTestHook("KESTRAWL_TEST_SLOW_CALLS");
  try {
    auto machine = kestrawl::platform::sim::SimMachine::Open(
        kestrawl::platform::sim::ResolveMachineDir(""), arguments);
    kestrawl::ui::ConsoleMessageHost messages(std::cerr);
    kestrawl::platform::Platform* platform = machine.get();
    kestrawl::platform::FaultPlan plan;
    std::unique_ptr<kestrawl::platform::PlatformWrapper> counted;
    if (kill_at || fail_at || count_file || slow_calls) {
      counted = std::make_unique<kestrawl::platform::PlatformWrapper>(*machine, plan);
      platform = counted.get();
      const int kill_nth = kill_at ? kestrawl::base::ParseInteger<int>(*kill_at).value_or(0) : 0;
      int fail_nth = 0;
      uint32_t fail_code = 5;
      if (fail_at) {
        const size_t colon = fail_at->find(':');
        fail_nth = kestrawl::base::ParseInteger<int>(fail_at->substr(0, colon)).value_or(0);
        if (colon != std::string::npos)
          fail_code = kestrawl::base::ParseInteger<uint32_t>(fail_at->substr(colon + 1)).value_or(5);
        if (fail_nth > 0) plan.FailAnyCall(fail_code, fail_nth);
      }
      // The failed call is named on the error stream, for whoever reads a
      // fault sweep's report.
      const int delay_ms = slow_calls ? kestrawl::base::ParseInteger<int>(*slow_calls).value_or(0) : 0;
      plan.OnEveryCall([kill_nth, fail_nth, fail_code, delay_ms](int calls, const std::string& call) {
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        if (calls == kill_nth) kill(getpid(), SIGKILL);
        if (calls == fail_nth) std::cerr << "test hook: call " << calls << " (" << call << ") fails with " << fail_code << "\n";
      });
    }
    // Linux keeps the low 8 bits of the exit status (3010 ends as 194).
    const int code = kestrawl::bootstrap::RunEngine(*platform, messages) & 0xFF;
    if (count_file) std::ofstream(*count_file) << plan.TotalCalls() << "\n";
    return code;
  } catch (const std::exception& e) {
    std::cerr << "[Kestrawl Wizard] error: Runtime error in install: " << e.what() << std::endl;
    return 11;
  }
}
