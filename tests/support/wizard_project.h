// A small project with two wizard pages (welcome; destination with the
// folder edit bound to TARGETDIR, a Browse button and a check box bound to
// DESKTOP) in a wizard loop, then one file into $TARGETDIR$ and a registry
// value from $DESKTOP$; a cancelled wizard ends with 1602. Shared by the
// tests that run pages from answer files and in windows.
#pragma once

#include "support/built_setup.h"

namespace kestrawl::testing {

inline constexpr const char* kWelcomePage =
    "object Welcome: TForm\n"
    "  Caption = 'Welcome'\n"
    "  ClientWidth = 400\n"
    "  ClientHeight = 200\n"
    "  object Title: TLabel\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 380\n"
    "    Height = 20\n"
    "    Caption = 'Welcome to $TITLE$'\n"
    "  end\n"
    "  object Next: TButton\n"
    "    Left = 230\n"
    "    Top = 160\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Next'\n"
    "    Tag = 1\n"
    "  end\n"
    "  object Cancel: TButton\n"
    "    Left = 310\n"
    "    Top = 160\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Cancel'\n"
    "    Tag = 3\n"
    "  end\n"
    "end\n";

inline constexpr const char* kDestinationPage =
    "object Destination: TForm\n"
    "  Caption = 'Destination'\n"
    "  ClientWidth = 400\n"
    "  ClientHeight = 200\n"
    "  object Folder: TEdit\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 300\n"
    "    Height = 22\n"
    "    Hint = 'TARGETDIR'\n"
    "    Tag = 2\n"
    "  end\n"
    "  object Browse: TButton\n"
    "    Left = 315\n"
    "    Top = 9\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Browse...'\n"
    "    Tag = 4\n"
    "  end\n"
    "  object Shortcut: TRzCheckBox\n"
    "    Left = 10\n"
    "    Top = 40\n"
    "    Width = 200\n"
    "    Height = 20\n"
    "    Caption = 'Desktop shortcut'\n"
    "    Hint = 'DESKTOP'\n"
    "  end\n"
    "  object Back: TButton\n"
    "    Left = 150\n"
    "    Top = 160\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Back'\n"
    "    Tag = 2\n"
    "  end\n"
    "  object Next: TButton\n"
    "    Left = 230\n"
    "    Top = 160\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Install'\n"
    "    Tag = 1\n"
    "  end\n"
    "end\n";

// Writes the project (not built).
inline void WriteWizardProject(BuiltSetup& setup) {
  setup.WriteProjectFile("files/app.txt", "the payload");
  setup.WriteProjectFile("support/welcome.dfm", kWelcomePage);
  setup.WriteProjectFile("support/destination.dfm", kDestinationPage);
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Set Variable: variable=TARGETDIR value=\"C:\\Orbit\\\"\n"
      "Set Variable: variable=DESKTOP value=FALSE\n"
      "Wizard Loop\n"
      "  Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n"
      "  Display Dialog: dialog=destination result=WIZARD modal=TRUE\n"
      "End\n"
      "If: variable=WIZARD operator=4 value=CANCEL\n"
      "  Terminate with Exit Code: exit_code=1602\n"
      "End\n"
      "Install Files: source=files\\app.txt destination=$TARGETDIR$\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Desktop data=$DESKTOP$ "
      "string_type=TRUE\n",
      "", "Orbit");
}

}  // namespace kestrawl::testing
