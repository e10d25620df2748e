// The button page: learning buttons and hat directions, Clear, the live indicators, the
// virtual joystick's options, and Save.
#include "ButtonPageTexts.h"
#include "HideRule.h"
#include "TfmButtons.h"
#include "VirtualJoyProtocol.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <optional>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {

class ButtonPageTest : public WindowFixture {
protected:
  TfmButtons& page() { return window->ButtonPage(); }
  int OptionRequests() const {
    int n = 0;
    for (const RecordedCall& call : channel.Sends()) n += call.code == VirtualJoyProtocol::kSetOptionsCode;
    return n;
  }
};

TEST_F(ButtonPageTest, ScanLearnsAButtonOrAHatDirectionAndTheMapTakesItAtOnce) {
  const struct {
    const char* what;
    uint32_t buttons, pov;
    const char* item;
    TzrvButtonRec rec;
  } cases[] = {
      {"a button", 1u << 5, JOY_POVCENTERED, "Btn05", {TButtonSource::Button, 1, 5}},
      {"the lowest of several", (1u << 9) | (1u << 30), 9000, "Btn09", {TButtonSource::Button, 1, 9}},
      {"a hat direction", 0, 18000, "Hat Down", {TButtonSource::Hat, 1, 0, THatDirection::Down}},
      {"a diagonal's first direction", 0, 22500, "Hat Down", {TButtonSource::Hat, 1, 0, THatDirection::Down}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    joys.joys[1].pos = {};
    Create();
    ui().pbButtons->click();
    EXPECT_TRUE(page().isVisible());
    page().SourceJoy(4)->setCurrentIndex(1);
    page().Scan(4)->click();
    EXPECT_EQ(page().Scan(4)->text(), "Press");
    Tick();
    EXPECT_TRUE(page().Scanning()) << "nothing held yet";
    joys.joys[1].pos.buttons = c.buttons;
    joys.joys[1].pos.pov = c.pov;
    Tick();
    EXPECT_FALSE(page().Scanning());
    EXPECT_EQ(page().Scan(4)->text(), "Scan");
    EXPECT_EQ(page().Source(4)->currentText(), c.item);
    EXPECT_EQ(window->FMapping()->Buttons()[4], c.rec);
    EXPECT_TRUE(presenter.boxes.empty());
  }
}

TEST_F(ButtonPageTest, LoadShowsTheMapAndClearEmptiesARowAndStopsLearning) {
  WriteSettings("[Buttons 0]\n2=Joy01,Btn03\n14=Joy00,Pov00,Left\n"
                "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01,Axs05\n");
  Create();
  EXPECT_EQ(page().SourceJoy(2)->currentIndex(), 1);
  EXPECT_EQ(page().Source(2)->currentText(), "Btn03");
  EXPECT_EQ(page().SourceJoy(14)->currentIndex(), 0);
  EXPECT_EQ(page().Source(14)->currentText(), "Hat Left");
  EXPECT_EQ(page().Source(3)->currentIndex(), -1);
  EXPECT_TRUE(page().HatMode()->isChecked());
  for (int slot = 0; slot < 8; ++slot)
    EXPECT_EQ(page().Axis(slot)->isChecked(), slot == 0 || slot == 1 || slot == 5) << slot;
  EXPECT_FALSE(page().Axis(0)->isEnabled());
  EXPECT_EQ(OptionRequests(), 1) << "the loaded options reach the device";

  page().SourceJoy(7)->setCurrentIndex(0);
  page().Scan(7)->click();
  page().Clear(2)->click();
  EXPECT_FALSE(page().Scanning());
  EXPECT_EQ(page().Scan(7)->text(), "Scan");
  EXPECT_EQ(page().SourceJoy(2)->currentIndex(), -1);
  EXPECT_EQ(page().Source(2)->currentIndex(), -1);
  EXPECT_EQ(window->FMapping()->Buttons()[2].Source, TButtonSource::None);
  EXPECT_EQ(window->FMapping()->Buttons()[14].Source, TButtonSource::Hat) << "other rows stay";
  joys.joys[0].pos.buttons = 1;
  Tick();
  EXPECT_EQ(page().Source(7)->currentIndex(), -1) << "learning stays disarmed";
}

TEST_F(ButtonPageTest, IndicatorsFollowTheVirtualButtonsAndOptionsReachTheDeviceAtOnce) {
  WriteSettings("[Main]\nActive=1\n[Buttons 0]\n0=Joy01,Btn00\n13=Joy01,Pov00,Right\n");
  Create();
  EXPECT_EQ(OptionRequests(), 0) << "default options need no request";
  joys.joys[1].pos.buttons = 1;
  joys.joys[1].pos.pov = 4500;
  Tick();
  const QString held = page().Held(0)->text();
  EXPECT_EQ(page().Held(13)->text(), held);
  EXPECT_NE(page().Held(1)->text(), held);
  joys.joys[1].pos.buttons = 0;
  Tick();
  EXPECT_NE(page().Held(0)->text(), held);
  EXPECT_EQ(page().Held(13)->text(), held);

  page().HatMode()->click();
  ASSERT_EQ(OptionRequests(), 1);
  page().Axis(7)->click(); // Dial off
  ASSERT_EQ(OptionRequests(), 2);
  const RecordedCall last = channel.Sends().back();
  EXPECT_EQ(DecodeVirtualJoyOptions(last.in.data(), last.inSize),
            (VirtualJoyOptions{.hatMode = true, .axes = 0x7F}));
  EXPECT_EQ(window->FDeviceOptions, (VirtualJoyOptions{.hatMode = true, .axes = 0x7F}));
}

// Hiding the sticks sits after every control that was there, grabs while relaying without
// re-creating the device, and the line for SDL games is selectable but not editable.
TEST_F(ButtonPageTest, HidingTheSticksComesLastGrabsAndShowsTheLineForSdlGames) {
  joys.joys[1].caps.manufacturer = 0x046d;
  joys.joys[1].caps.product = 0xc215;
  WriteSettings("[Main]\nActive=1\n[Buttons 0]\n0=Joy01,Btn00\n");
  Create();
  EXPECT_FALSE(page().HideSticks()->isChecked());
  EXPECT_EQ(page().SdlIgnoreLine()->text(),
            "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215 PROTON_DISABLE_HIDRAW=1 %command%");
  EXPECT_TRUE(page().SdlIgnoreLine()->isReadOnly());
  EXPECT_FALSE(page().SdlIgnoreLine()->toolTip().isEmpty());

  // Tab order: the last axis box, then the new check box, then the line, then the rule's list
  // and buttons.
  std::vector<QWidget*> tabbed;
  for (QWidget* w = page().Axis(7); tabbed.size() < 6; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) != 0) tabbed.push_back(w);
  EXPECT_EQ(tabbed, (std::vector<QWidget*>{page().Axis(7), page().HideSticks(), page().SdlIgnoreLine(),
                                           page().HideRuleSticks(), page().InstallRule(), page().RemoveRule()}));

  EXPECT_TRUE(joys.grabs.empty());
  page().HideSticks()->click();
  EXPECT_EQ(joys.grabs, std::vector<uint32_t>{0b10});
  EXPECT_EQ(OptionRequests(), 0) << "the device is not re-created";
  // The relay's switch releases the sticks and takes them again.
  ui().pbActive->click();
  EXPECT_EQ(joys.grabs, (std::vector<uint32_t>{0b10, 0}));
  ui().pbActive->click();
  EXPECT_EQ(joys.grabs, (std::vector<uint32_t>{0b10, 0, 0b10}));
  EXPECT_TRUE(window->HasUnsavedChanges());
  ui().Button1->click();
  EXPECT_NE(ReadSettings().find("[Virtual Joystick]\nHideSticks=1\n"), std::string::npos) << ReadSettings();
}

// The rule's list shows the model's sticks and ticks and hands a tick back; Install asks the
// system for the ticked stick, and Remove stays off until a rule is there.
TEST_F(ButtonPageTest, TheHidingRuleShowsTheSticksAndInstallsForTheTickedOnes) {
  joys.joys[1].identity = {"0300c7a3443300002143000011010000", "serial:A1", "VPC Stick"};
  WriteSettings("[Main]\n[Buttons 0]\n0=Joy01,Btn00\n");
  Create();
  std::optional<std::string> installed;
  std::vector<std::vector<std::string>> requests;
  window->Form().SetHideRuleSystem({[&] { return installed; }, [](const char*) { return true; },
                                    [&](const std::vector<std::string>& r) {
                                      requests.push_back(r);
                                      installed = hide_rule::RuleText({});
                                      return 0;
                                    }});
  ASSERT_EQ(page().HideRuleSticks()->count(), 1);
  QListWidgetItem* item = page().HideRuleSticks()->item(0);
  EXPECT_EQ(item->text(), "ID 1: VPC Stick");
  EXPECT_EQ(item->checkState(), Qt::Checked) << "a mapped stick is ticked";
  EXPECT_FALSE(page().RemoveRule()->isEnabled());
  item->setCheckState(Qt::Unchecked);
  page().InstallRule()->click();
  EXPECT_TRUE(requests.empty()) << "nothing ticked, nothing asked";
  EXPECT_EQ(page().HideRuleState()->text(), QString::fromUtf8(button_page::kRuleNoSticks));
  page().HideRuleSticks()->item(0)->setCheckState(Qt::Checked);
  page().InstallRule()->click();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].back(), hide_rule::StickArgument(*hide_rule::StickFor(joys.joys[1].identity)));
  EXPECT_TRUE(page().RemoveRule()->isEnabled());
  EXPECT_EQ(page().HideRuleState()->text(), QString::fromUtf8(button_page::kRuleInstalled));
}

TEST_F(ButtonPageTest, SaveWritesTheButtonMapAndTheOptionsWithEverythingElse) {
  Create();
  EXPECT_FALSE(window->HasUnsavedChanges());
  page().SourceJoy(9)->setCurrentIndex(1); // a joystick alone maps nothing a save keeps
  EXPECT_FALSE(window->HasUnsavedChanges());
  page().HatMode()->click();
  EXPECT_TRUE(window->HasUnsavedChanges()) << "the device's options are saved too";
  page().HatMode()->click();
  EXPECT_FALSE(window->HasUnsavedChanges());
  page().SourceJoy(0)->setCurrentIndex(2);
  page().Source(0)->setCurrentIndex(31);
  page().SourceJoy(12)->setCurrentIndex(0);
  page().Source(12)->setCurrentIndex(32);
  page().SourceJoy(5)->setCurrentIndex(3); // no source: maps nothing
  page().Axis(2)->click();
  EXPECT_TRUE(window->HasUnsavedChanges());
  ui().Button1->click();
  ASSERT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(window->HasUnsavedChanges());
  const std::string text = ReadSettings();
  EXPECT_NE(text.find("[Buttons 0]\n0=Joy02,Btn31\n12=Joy00,Pov00,Up\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Virtual Joystick]\nHatMode=0\nAxes=Axs00,Axs01,Axs03,Axs04,Axs05,Axs06,Axs07\n"),
            std::string::npos)
      << text;

  // Nothing mapped and the default options: the file has neither section.
  page().Clear(0)->click();
  page().Clear(12)->click();
  page().Axis(2)->click();
  ui().Button1->click();
  const std::string plain = ReadSettings();
  EXPECT_EQ(plain.find("[Buttons 0]"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("[Virtual Joystick]"), std::string::npos) << plain;
}

} // namespace
} // namespace zorvan::test
