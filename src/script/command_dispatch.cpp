/*
 * Joins the handler lists of every command family into one table, built on first use, and answers
 * name lookups against it. CollectHandlers calls each family function in a fixed order and appends
 * their entries. Table then indexes those entries by name. IsCommandImplemented checks this table
 * against the command table: a known command counts when it has a handler or belongs to the
 * "control" family.
 */
#include "script/command_dispatch.h"

#include <unordered_map>

#include "script/command_table.h"
#include "script/commands/account_commands.h"
#include "script/commands/archive_commands.h"
#include "script/commands/change_commands.h"
#include "script/commands/component_commands.h"
#include "script/commands/dialog_commands.h"
#include "script/commands/dotnet_commands.h"
#include "script/commands/expression_commands.h"
#include "script/commands/file_search_commands.h"
#include "script/commands/iis_commands.h"
#include "script/commands/ini_xml_commands.h"
#include "script/commands/maintenance_commands.h"
#include "script/commands/message_commands.h"
#include "script/commands/program_commands.h"
#include "script/commands/registry_commands.h"
#include "script/commands/restart_commands.h"
#include "script/commands/share_commands.h"
#include "script/commands/shell_integration_commands.h"
#include "script/commands/system_info_commands.h"
#include "script/commands/task_commands.h"
#include "script/commands/text_file_commands.h"
#include "script/commands/terminate_commands.h"
#include "script/commands/tray_commands.h"
#include "script/commands/variable_commands.h"
#include "script/commands/web_media_commands.h"

namespace kestrawl::script {

namespace {

std::vector<HandlerEntry> CollectHandlers() {
  std::vector<HandlerEntry> all;
  for (auto family : {VariableCommandHandlers, ExpressionCommandHandlers, ArchiveCommandHandlers,
                      ComponentCommandHandlers, DialogCommandHandlers, TerminateCommandHandlers,
                      WebMediaCommandHandlers, ChangeCommandHandlers, RegistryCommandHandlers,
                      FileSearchCommandHandlers, IniXmlCommandHandlers, TextFileCommandHandlers,
                      MaintenanceCommandHandlers, MessageCommandHandlers, TrayCommandHandlers,
                      SystemInfoCommandHandlers, ProgramCommandHandlers, RestartCommandHandlers,
                      ShareCommandHandlers, TaskCommandHandlers, ShellIntegrationCommandHandlers,
                      IisCommandHandlers, DotNetCommandHandlers, AccountCommandHandlers}) {
    auto entries = family();
    all.insert(all.end(), entries.begin(), entries.end());
  }
  return all;
}

struct Table {
  std::vector<HandlerEntry> entries = CollectHandlers();
  // This map is built after entries because members are initialised in declaration order. Its keys
  // are copies of the entries' views. emplace keeps the first handler for a repeated name, so the
  // family listed earlier in CollectHandlers wins, while AllHandlers still lists both.
  std::unordered_map<std::string_view, CommandHandler> by_name = [this] {
    std::unordered_map<std::string_view, CommandHandler> m;
    for (const auto& e : entries) m.emplace(e.name, e.handler);
    return m;
  }();
};

const Table& TheTable() {
  // As a function-local static, the table is built once on the first call and never changed
  // afterwards.
  static const Table table;
  return table;
}

}  // namespace

CommandHandler FindHandler(std::string_view name) {
  const auto& m = TheTable().by_name;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

bool IsCommandImplemented(std::string_view name) {
  const CommandSpec* command = FindCommand(name);
  if (!command) return false;
  // A command absent from the command table counts as not implemented, even when a handler exists
  // under that name.
  return command->family == "control" || FindHandler(name) != nullptr;
}

const std::vector<HandlerEntry>& AllHandlers() { return TheTable().entries; }

}  // namespace kestrawl::script
