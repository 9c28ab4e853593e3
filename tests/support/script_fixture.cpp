/*
 * Sets up a throw-away engine for command tests. Each constructor opens a simulated machine in the
 * fixture's temporary folder. It then creates the console message host over the captured stream,
 * the engine context over machine and host, and a fresh run state, in that order, because each
 * later piece is built from references to earlier ones. SetScript fills an in-memory compiled
 * script with one entry per command in every per-command list and installs it in the engine.
 * RunCommand wraps SetScript and At for a single handler call.
 */
#include "support/script_fixture.h"

#include "platform/sim/store.h"
#include "script/command_table.h"

namespace kestrawl::testing {

ScriptFixture::ScriptFixture() {
  machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  messages_ = std::make_unique<ui::ConsoleMessageHost>(messages_out_);
  engine_ = std::make_unique<script::EngineContext>(*machine_, *messages_);
  run_ = std::make_unique<script::RunState>();
}

// Init creates the machine from the options; facts are written through a separate handle that is
// released at the end of the if block, before the fixture opens the machine for its own use.
ScriptFixture::ScriptFixture(const platform::sim::InitOptions& options,
                             const std::map<std::string, std::string>& facts) {
  platform::sim::SimMachine::Init(dir_ / "machine", options);
  if (!facts.empty()) {
    auto m = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
    for (const auto& [name, value] : facts) m->Store().SetFact(name, value);
  }
  machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  messages_ = std::make_unique<ui::ConsoleMessageHost>(messages_out_);
  engine_ = std::make_unique<script::EngineContext>(*machine_, *messages_);
  run_ = std::make_unique<script::RunState>();
}

ScriptFixture::~ScriptFixture() = default;

// Only the engine context is replaced; machine_ and run_ stay. Any script already set lives in the
// discarded context, which is why SetScript has to come afterwards.
void ScriptFixture::UsePlatform(platform::Platform& platform) {
  engine_ = std::make_unique<script::EngineContext>(platform, *messages_);
}

void ScriptFixture::SetScript(const std::vector<ScriptCommand>& commands) {
  script::CompiledScript s;
  std::vector<std::string> params;
  for (size_t i = 0; i < commands.size(); ++i) {
    const ScriptCommand& c = commands[i];
    char guid[48];
    // The guid holds the 1-based index in twelve hex digits, so command 0 gets
    // {00000000-0000-0000-0000-000000000001}.
    snprintf(guid, sizeof guid, "{00000000-0000-0000-0000-%012zX}", i + 1);
    s.command_names.push_back(c.name);
    s.command_guids.push_back(guid);
    s.disable_flags.push_back(c.disabled ? "C" : "");
    s.media_folders.push_back("");
    s.source_locations.push_back("C:\\Project\\setup.kws*" + std::to_string(i));
    // The include marker is result and depth joined by '*', for example "0*0" for a main-script
    // command.
    s.include_markers.push_back(c.include_result + "*" + std::to_string(c.depth));
    // Every command stores exactly as many parameter lines as its kind has.
    std::vector<std::string> lines = c.params;
    // A list shorter than the command's spec is padded with empty lines; longer lists, and
    // commands missing from the table, keep their lines as given.
    if (const script::CommandSpec* def = script::FindCommand(c.name); def && lines.size() < def->params.size())
      lines.resize(def->params.size());
    // A command with no lines adds nothing to the table; otherwise its guid line is followed by
    // its parameter lines.
    if (!lines.empty()) {
      params.push_back(guid);
      params.insert(params.end(), lines.begin(), lines.end());
    }
  }
  s.SetParameterTable(std::move(params));
  s.product_code = "{11111111-2222-3333-4444-555555555555}";
  s.revision_code = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";
  s.product_title = "Test Product";
  s.product_version = "1.0";
  s.component_sizes = {"VELK-PREDEF-COMPONENT", "0"};
  engine_->script = std::move(s);
  // Every command starts in the SKIP install state, one entry per command.
  run_->block.install_state.assign(commands.size(), "SKIP");
}

void RunCommand(ScriptFixture& fixture, script::CommandHandler handler, const std::string& name,
                std::vector<std::string> params) {
  // Any earlier script is replaced, so the handler sees command 0 only.
  fixture.SetScript({{name, std::move(params)}});
  auto ctx = fixture.At(0);
  handler(ctx);
}

}  // namespace kestrawl::testing
