// The wizard's page registry: pages loaded from their definition and rule
// files, shown through a toolkit double that plays the user, detached
// before the next page is prepared.
#include "ui/wizard/wizard.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"
#include "support/test_support.h"

namespace kestrawl::ui::wizard {
namespace {

// Definitions of this test: "page <button name> <tag>" makes a page with
// one edit bound to NAME and one button; anything else is refused.
bool ReadTestDefinition(std::string_view data, forms::Object* form, std::string* error) {
  if (!data.starts_with("page ")) {
    *error = "1:1: not a page definition";
    return false;
  }
  const std::string rest(data.substr(5));
  const size_t blank = rest.find(' ');
  forms::Object button;
  button.class_name = "TButton";
  button.name = rest.substr(0, blank);
  forms::Property tag{"Tag", {}};
  tag.value.kind = forms::ValueKind::kInt8;
  tag.value.integer = std::stoi(rest.substr(blank + 1));
  button.properties.push_back(tag);
  forms::Object edit;
  edit.class_name = "TEdit";
  edit.name = "Edit1";
  forms::Property hint{"Hint", {}};
  hint.value.kind = forms::ValueKind::kString;
  hint.value.text = "NAME";
  edit.properties.push_back(hint);
  form->class_name = "TForm";
  form->name = "Page";
  form->children = {edit, button};
  return true;
}

// Shows pages by playing the user: the action registered for a page runs
// when it is shown modally.
class ToolkitDouble : public PageToolkit, public WindowlessPageView {
 public:
  PageView* Build(Page& page, PageEvents& events, std::string* error) override {
    if (page.Find("Broken") != nullptr) {
      *error = "cannot make the window";
      return nullptr;
    }
    events_ = &events;
    return this;
  }
  void Show(Page& page, bool modal) override {
    shown.push_back(page.Find("Edit1")->Get("Text"));
    if (modal && user) user(page, *events_);
  }
  void Hide(Page&) override { ++hidden; }
  uint64_t WindowHandle(const Page&) override { return 77; }


  std::function<void(Page&, PageEvents&)> user;
  std::vector<std::string> shown;
  int hidden = 0;

 private:
  PageEvents* events_ = nullptr;
};

class WizardTest : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::string& data) { ASSERT_EQ(files().WriteWholeFile(path, data), 0u); }
  platform::FileSystem& files() { return machine_->Files(); }

  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  script::VariableStore variables_;
  script::ComponentStore components_;
  BindingContext context_{variables_, components_, machine_->Files(), "C:\\Support\\"};
  ToolkitDouble toolkit_;
  Wizard wizard_{context_, toolkit_, ReadTestDefinition};
};

TEST_F(WizardTest, APageThatCannotBeLoadedIsNotRegisteredAndIsSkipped) {
  ASSERT_EQ(files().CreateFolderTree("C:\\Support"), 0u);
  Write("C:\\Support\\bad.dfm", "garbage");
  Write("C:\\Support\\broken.dfm", "page Broken 1");
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"C:\\Support\\missing.dfm", "C:\\Support\\missing.dfm: The system cannot find the file specified."},
      {"C:\\Support\\bad.dfm", "C:\\Support\\bad.dfm:1:1: not a page definition"},
      {"C:\\Support\\broken.dfm", "C:\\Support\\broken.dfm: cannot make the window"},
  };
  size_t key = 0;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(wizard_.LoadDialog(key, c.path, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(wizard_.Loaded(key));
    std::string custom;
    EXPECT_EQ(wizard_.ShowPage(key, c.path, true, &custom), page_result::kSkipped);
    ++key;
  }
}

TEST_F(WizardTest, PagesEndWithTheirButtonAndAreDetachedBeforeTheNext) {
  ASSERT_EQ(files().CreateFolderTree("C:\\Support"), 0u);
  Write("C:\\Support\\first.dfm", "page btnRepair 5");
  Write("C:\\Support\\first.dfm.zelf", "IF (Edit1.Text = locked)  THEN  btnRepair.Enabled := False;\r\n");
  Write("C:\\Support\\second.dfm", "page Next 1");
  std::string error;
  ASSERT_TRUE(wizard_.LoadDialog(3, "C:\\Support\\first.dfm", &error)) << error;
  ASSERT_TRUE(wizard_.LoadDialog(5, "C:\\Support\\second.dfm", &error)) << error;
  EXPECT_EQ(wizard_.Find(3)->rules.size(), 1u);
  variables_.DeclareVariable("NAME", "locked", "test");

  // The user types into the first page, then ends it with its custom button.
  Page* first = wizard_.Find(3);
  toolkit_.user = [](Page& page, PageEvents& binding) {
    EXPECT_FALSE(page.Find("btnRepair")->Enabled());  // the rule ran after preparation
    page.Find("Edit1")->Set("Text", "typed");
    binding.OnChange(page, *page.Find("Edit1"));
    binding.OnClick(page, *page.Find("btnRepair"));
  };
  std::string custom;
  EXPECT_EQ(wizard_.ShowPage(3, "", true, &custom), page_result::kCustom);
  EXPECT_EQ(custom, "BTNREPAIR");
  EXPECT_EQ(variables_.GetVariable("NAME"), "typed");

  // The second page shows the value; the first one, detached, no longer writes.
  toolkit_.user = [](Page& page, PageEvents& binding) { binding.OnClick(page, *page.Find("Next")); };
  EXPECT_EQ(wizard_.ShowPage(5, "", true, &custom), page_result::kNext);
  EXPECT_EQ(toolkit_.shown, (std::vector<std::string>{"locked", "typed"}));
  EXPECT_EQ(toolkit_.hidden, 1);  // the first page, once the second is on screen
  first->Find("Edit1")->Set("Text", "late");
  wizard_.binding().OnChange(*first, *first->Find("Edit1"));
  EXPECT_EQ(variables_.GetVariable("NAME"), "typed");

  // A page shown without waiting has a window handle until it is hidden.
  EXPECT_EQ(wizard_.ShowPage(3, "", false, &custom), page_result::kNotModal);
  EXPECT_EQ(wizard_.WindowHandle(), 77u);
  wizard_.HidePage();
  EXPECT_EQ(wizard_.WindowHandle(), 0u);
}

}  // namespace
}  // namespace kestrawl::ui::wizard
