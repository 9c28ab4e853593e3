// Translations as `kestrawl build` ships them: the parallel line files of
// the translation set in the resource archive, stale entries reported,
// `kestrawl translations extract` and its round trip through a build, and
// the engine message file appended to the setup's zel.lib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_messages.h"
#include "base/text.h"
#include "bootstrap/appended_data.h"
#include "platform/sim/sim_machine.h"
#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;

// Looks for 7zz in each PATH folder, falling back to /usr/bin when PATH is unset; empty entries
// are skipped because joining "" with "7zz" would test a path relative to the working directory.
// Otherwise the bare name is returned.
std::string SevenZip() {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : base::Split(path != nullptr ? path : "/usr/bin", ':'))
    if (!folder.empty() && fs::exists(fs::path(folder) / "7zz")) return (fs::path(folder) / "7zz").string();
  return "7zz";
}

// A file of the built setup's resource archive.
std::string ResourceFile(const BuiltSetup& setup, const std::string& name) {
  // "e -so" makes 7-Zip write the named file's bytes to standard output, so r.out is the file
  // itself.
  const RunResult r = testing::Run({SevenZip(), "e", "-so", setup.out() + "/app.res", name});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// A line file as the engine reads it.
std::string Lines(const std::vector<std::string>& lines) {
  // Each line file starts with the UTF-8 byte order mark and ends every line, the last included,
  // with CRLF.
  std::string out = "\xEF\xBB\xBF";
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> Guids(BuiltSetup& setup) {
  std::vector<std::string> guids;
  // The callback only copies the command GUIDs out of the compiled script; kScript yields six, one
  // per line.
  setup.EditCompiledScript([&](script::CompiledScript& s) { guids = s.command_guids; });
  return guids;
}

// The six lines fix the GUID indexes used below: 0 and 4 are the two Set Variable commands, 1 the
// MessageBox with both title and text, 2 the switched-off Localization Variable, 3 the Comment, 5
// the Display Dialog that brings in info.dfm.
const char* const kScript =
    "Set Variable: variable=GREETING value=Welcome\n"
    "MessageBox: title=Hello text=\"Ready to install\" icon=0 buttons=1 result=R\n"
    // Switched off until the engine carries it out; its text is shipped all the same.
    "~Localization Variable: variable=$farewell$ value=Goodbye\n"
    "Comment: text=\"never translated\"\n"
    "Set Variable: variable=OTHER value=Welcome\n"
    "Display Dialog: dialog=info result=R\n";

// Only captions are offered for translation: the form caption, lblTitle and btnNext, in that
// order, while txtName's Text is left out; the #13#10 between the two quoted parts comes out as
// $NEWLINE$.
const char* const kPage =
    "object InfoForm: TForm\n"
    "  Caption = 'Information'\n"
    "  object lblTitle: TLabel\n"
    "    Caption = 'Read this'#13#10'first'\n"
    "  end\n"
    "  object txtName: TEdit\n"
    "    Text = 'not a caption'\n"
    "  end\n"
    "  object btnNext: TButton\n"
    "    Caption = '&Next >'\n"
    "  end\n"
    "end\n";

void WriteProject(BuiltSetup& setup) {
  setup.WriteScript(kScript);
  setup.WriteProjectFile("support/info.dfm", kPage);
}

TEST(TranslationsBuildTest, BuildShipsParallelLineFilesWithTranslationsAndReportsStaleEntries) {
  BuiltSetup setup;
  WriteProject(setup);
  setup.WriteProjectFile("translations/German.txt",
                         "# German\n"
                         "[command: Set Variable / value]\n"
                         "original = Welcome\n"
                         "text = Willkommen\n"
                         "\n"
                         "[command: MessageBox / text]\n"
                         "original = Ready to install\n"
                         "text = Bereit zur Installation\n"
                         "\n"
                         "[variable: FAREWELL]\n"
                         "original = Goodbye\n"
                         "text = \"Auf Wiedersehen \"\n"
                         "\n"
                         "[page: info.dfm / lblTitle]\n"
                         "original = Read this$NEWLINE$first\n"
                         "text = Zuerst$NEWLINE$lesen\n"
                         "\n"
                         "[command: MessageBox / title]\n"
                         "original = Old title\n"
                         "text = Alter Titel\n");
  // Names compared without letter case; an untranslated entry keeps the original.
  setup.WriteProjectFile("translations/French.txt",
                         "[page: INFO.DFM / btnnext]\noriginal = &Next >\ntext = &Suivant >\n"
                         "[command: Set Variable / value]\noriginal = Welcome\ntext =\n");
  // The bin folder's engine message file is reused as the project's shared German file and must
  // come back unchanged as shared.translations.German.
  const std::string shared = ReadHostFile(testing::BinPath("engine-messages.txt"));
  setup.WriteProjectFile("translations/shared/German.txt", shared);

  const RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  // Only the entry whose text is gone is reported, with its place.
  EXPECT_NE(built.err.find("German.txt:18: warning: [command: MessageBox / title] \"Old title\""), std::string::npos)
      << built.err;
  // French.txt has no stale entry, so the build output must not name it at all.
  EXPECT_EQ(built.err.find("French.txt"), std::string::npos) << built.err;

  const std::vector<std::string> g = Guids(setup);
  ASSERT_EQ(g.size(), 6u);
  // The eight entries in order: GREETING's Welcome under g[0], the MessageBox title and text both
  // under g[1], FAREWELL under its variable name instead of a GUID, OTHER's Welcome under g[4],
  // then the three page names; g[3] and g[5] add no line.
  EXPECT_EQ(ResourceFile(setup, "Built Setup.mtx"),
            Lines({g[0], g[1], g[1], "PELLAMOR$FAREWELL$PELLAMOR", g[4], "InfoForm", "lblTitle", "btnNext"}));
  // The map holds the page file for each page entry and an empty line for each script entry.
  EXPECT_EQ(ResourceFile(setup, "translations.Map"), Lines({"", "", "", "", "", "info.dfm", "info.dfm", "info.dfm"}));
  EXPECT_EQ(ResourceFile(setup, "translations.Original"),
            Lines({"Welcome", "Hello", "Ready to install", "Goodbye", "Welcome", "Information",
                   "Read this$NEWLINE$first", "&Next >"}));
  // One German entry for Welcome serves both Set Variable commands; Hello has no entry and keeps
  // its original, and the quoted FAREWELL text keeps its trailing blank.
  EXPECT_EQ(ResourceFile(setup, "translations.German"),
            Lines({"Willkommen", "Hello", "Bereit zur Installation", "Auf Wiedersehen ", "Willkommen", "Information",
                   "Zuerst$NEWLINE$lesen", "&Next >"}));
  // French matched INFO.DFM / btnnext to btnNext, and its empty text left Welcome as it was.
  EXPECT_EQ(ResourceFile(setup, "translations.French"),
            Lines({"Welcome", "Hello", "Ready to install", "Goodbye", "Welcome", "Information",
                   "Read this$NEWLINE$first", "&Suivant >"}));
  EXPECT_EQ(ResourceFile(setup, "shared.translations.German"), shared);
}

TEST(TranslationsBuildTest, BrokenTranslationFilesFailTheBuildAtTheirLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"German.txt", "text = x\n", "German.txt:1: 'text = x' comes before the first [section]"},
      {"German.txt", "[dialog: x / y]\n", "German.txt:1: unknown section [dialog: x / y]"},
      {"German.txt", "[variable: A]\ntext = x\n\n[variable: B]\noriginal = y\n",
       "German.txt:1: the entry [variable: A] has no 'original =' line"},
      {"German.txt", "[variable: A]\noriginal = y\n[variable: a]\noriginal = y\n",
       "German.txt:3: the text of [variable: a] already has an entry at line 1"},
      {"German.txt", "[variable: A]\noriginal = \"a\"b\"\n", "German.txt:2: a quote inside a quoted value must be doubled"},
      {"engine-messages.txt", "one\r\ntwo\r\n", "engine-messages.txt: an engine message file holds 126 lines"},
      {"shared/German.txt", "one\r\n", "shared/German.txt: an engine message file holds 126 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    BuiltSetup setup;
    WriteProject(setup);
    setup.WriteProjectFile(std::string("translations/") + c.file, c.text);
    const RunResult built = setup.Build();
    EXPECT_EQ(built.exit_code, 1);
    EXPECT_NE(built.err.find(c.error), std::string::npos) << built.err;
  }
}

TEST(TranslationsBuildTest, ExtractedFileFilledInReachesTheLanguageFileAndSurvivesEdits) {
  BuiltSetup setup;
  WriteProject(setup);
  const std::string german = setup.project() + "/translations/German.txt";
  fs::create_directories(setup.project() + "/translations");
  RunResult extracted = setup.Kestrawl({"translations", "extract", setup.project(), "-o", german});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  std::string text = ReadHostFile(german);
  // Each text once, empty parameters and non-captions left out.
  EXPECT_EQ(base::TextLines(text).size(), 1u + 7u * 4u) << text;
  for (const char* section : {"[command: Set Variable / value]\noriginal = Welcome\ntext = \n",
                              "[command: MessageBox / title]\noriginal = Hello\ntext = \n",
                              "[variable: FAREWELL]\noriginal = Goodbye\ntext = \n",
                              "[page: info.dfm / InfoForm]\noriginal = Information\ntext = \n",
                              "[page: info.dfm / lblTitle]\noriginal = Read this$NEWLINE$first\ntext = \n"})
    EXPECT_NE(text.find(section), std::string::npos) << section << "\n" << text;

  // ASSERT_NE inside the lambda returns from the lambda only; the test then goes on with that
  // original left unfilled.
  const auto fill = [&](const std::string& original, const std::string& translation) {
    const std::string from = "original = " + original + "\ntext = \n";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << original;
    text.replace(at, from.size(), "original = " + original + "\ntext = " + translation + "\n");
  };
  fill("Welcome", "Willkommen");
  fill("Read this$NEWLINE$first", "Zuerst$NEWLINE$lesen");
  testing::WriteHostFile(german, text);
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.err, "");
  EXPECT_EQ(ResourceFile(setup, "translations.German"),
            Lines({"Willkommen", "Hello", "Ready to install", "Goodbye", "Willkommen", "Information",
                   "Zuerst$NEWLINE$lesen", "&Next >"}));

  // The author edits a caption: extracting again keeps the other
  // translations, offers the new text and keeps the outdated entry at the
  // end, which the build reports and does not use.
  std::string page = kPage;
  // The 24 characters replaced are the whole caption value: 11 for 'Read this' with its quotes, 3
  // each for #13 and #10, and 7 for 'first'.
  page.replace(page.find("'Read this'#13#10'first'"), 24, "'Read me'");
  setup.WriteProjectFile("support/info.dfm", page);
  // Without -o the extracted file comes out on standard output, and the test writes it back over
  // German.txt itself; the language is named in lower case and still finds German.txt's
  // translations.
  extracted = setup.Kestrawl({"translations", "extract", setup.project(), "--language", "german"});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  const std::string again = extracted.out;
  EXPECT_NE(again.find("original = Welcome\ntext = Willkommen\n"), std::string::npos) << again;
  EXPECT_NE(again.find("[page: info.dfm / lblTitle]\noriginal = Read me\ntext = \n"), std::string::npos) << again;
  EXPECT_TRUE(again.ends_with("[page: info.dfm / lblTitle]\noriginal = Read this$NEWLINE$first\n"
                              "text = Zuerst$NEWLINE$lesen\n")) << again;
  EXPECT_NE(again.find("# The last entry matches no text"), std::string::npos) << again;
  testing::WriteHostFile(german, again);
  built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  // The outdated lblTitle entry is warned about and not used, so lblTitle ships its new original,
  // Read me.
  EXPECT_NE(built.err.find("warning: [page: info.dfm / lblTitle] \"Read this$NEWLINE$first\""), std::string::npos)
      << built.err;
  EXPECT_EQ(ResourceFile(setup, "translations.German"),
            Lines({"Willkommen", "Hello", "Ready to install", "Goodbye", "Willkommen", "Information", "Read me",
                   "&Next >"}));

  // A folder that is no project fails.
  RunResult missing = setup.Kestrawl({"translations", "extract", setup.dir() / "nowhere"});
  // Extracting from a folder that holds no project exits with 1 and writes something to standard
  // error.
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err, "");
}

TEST(TranslationsBuildTest, ZelLibCarriesTheEngineMessageFileAfterItsImage) {
  const std::string shipped = ReadHostFile(testing::BinPath("engine-messages.txt"));
  const std::string library = ReadHostFile(testing::BinPath("zel.lib"));
  // The tool's own zel.lib is an image with an empty appended part, while the plain message file
  // is no image, so no appended part can be read from it.
  ASSERT_TRUE(bootstrap::AppendedBytes(library).has_value());
  EXPECT_EQ(*bootstrap::AppendedBytes(library), "") << "the tool's own library carries nothing";
  EXPECT_FALSE(bootstrap::AppendedBytes(shipped).has_value()) << "not an image";

  BuiltSetup setup;
  setup.WriteScript("Comment: text=x\n");
  ASSERT_EQ(setup.Build().exit_code, 0);
  std::string out = ReadHostFile(setup.out() + "/zel.lib");
  ASSERT_TRUE(bootstrap::AppendedBytes(out).has_value());
  EXPECT_EQ(*bootstrap::AppendedBytes(out), shipped);
  // The built library is the tool's library byte for byte, with the message file appended after
  // it.
  EXPECT_EQ(out.substr(0, library.size()), library);
  // Read through the platform, as the engine reads its library.
  auto machine = platform::sim::SimMachine::Open(setup.dir() / "reader", {"setup"});
  // Starts non-empty so that the second read, of the tool's library, proves the call overwrites it
  // with an empty string.
  std::string appended = "left over";
  ASSERT_EQ(bootstrap::ReadAppendedBytesOfFile(machine->Files(), testing::ZPath(setup.out() + "/zel.lib"), &appended),
            platform::err::kSuccess);
  EXPECT_EQ(appended, shipped);
  ASSERT_EQ(bootstrap::ReadAppendedBytesOfFile(machine->Files(), testing::ZPath(testing::BinPath("zel.lib")), &appended),
            platform::err::kSuccess);
  EXPECT_EQ(appended, "");
  // A file that is not an image is refused with kBadExeFormat instead of being read as empty.
  EXPECT_EQ(bootstrap::ReadAppendedBytesOfFile(machine->Files(), testing::ZPath(testing::BinPath("engine-messages.txt")),
                                               &appended),
            platform::err::kBadExeFormat);

  // The project's own file wins; building again does not append twice.
  std::string own = "\xEF\xBB\xBF";
  // A complete project file: the byte order mark and one CRLF line per engine message, own 1 up to
  // the message count.
  for (int n = 1; n <= base::kEngineMessageCount; ++n) own += "own " + std::to_string(n) + "\r\n";
  setup.WriteProjectFile("translations/engine-messages.txt", own);
  ASSERT_EQ(setup.Build().exit_code, 0);
  // Built twice over the same output, the library must still carry the project's file exactly
  // once.
  ASSERT_EQ(setup.Build().exit_code, 0);
  out = ReadHostFile(setup.out() + "/zel.lib");
  EXPECT_EQ(*bootstrap::AppendedBytes(out), own);
}

// The shipped file: English first (the engine's own defaults, line by
// line), then German, then English again, so a user whose language has no
// block gets English.
TEST(TranslationsBuildTest, ShippedEngineMessagesAreTheDefaultsAndAGermanBlock) {
  const std::string file = ReadHostFile(testing::SourcePath("share/engine-messages.txt"));
  ASSERT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
  const std::vector<std::string> lines = base::TextLines(file);
  const int n = base::kEngineMessageCount;
  ASSERT_EQ(lines.size(), static_cast<size_t>(3 * n + 2));
  EXPECT_EQ(lines[n], "German");
  EXPECT_EQ(lines[2 * n + 1], "English");
  size_t crlf = 0;
  // Each search resumes two bytes past the CRLF just found; the count equals the line count only
  // if every line, the last included, ends in CRLF.
  for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++crlf;
  EXPECT_EQ(crlf, lines.size());
  for (int line = 1; line <= n; ++line) {
    SCOPED_TRACE(line);
    const std::string english(base::DefaultEngineMessage(line));
    EXPECT_EQ(lines[line - 1], english);
    EXPECT_EQ(lines[2 * n + 1 + line], english);
    const std::string& german = lines[n + line];
    // Empty where English is, accelerators and the blanks at either end kept.
    EXPECT_EQ(german.empty(), english.empty());
    EXPECT_EQ(german.find('&') != std::string::npos, english.find('&') != std::string::npos);
    EXPECT_EQ(german.starts_with(' '), english.starts_with(' '));
    EXPECT_EQ(german.ends_with(' '), english.ends_with(' '));
  }
  // As the engine reads it.
  base::LoadEngineMessages(file, "german");
  EXPECT_EQ(base::EngineMessage(base::msg::kSelectLanguageCaption), "Setup-Sprache auswählen");
  EXPECT_EQ(base::EngineMessage(base::msg::kCancel), "&Abbrechen");
  base::LoadEngineMessages(file, "Spanish");
  EXPECT_EQ(base::EngineMessage(base::msg::kCancel), "&Cancel");
  // The loaded messages are global state; resetting them leaves later tests on the defaults.
  base::ResetEngineMessages();
}

}  // namespace
}  // namespace kestrawl
