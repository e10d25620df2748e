// Profiles in the window: the list, New / Rename / Delete, the step button, and the profile
// that follows a running program; every switch keeps the relay running and picks axes up.
#include "WindowFixture.h"

#include "ExampleSettings.h"

#include "Exception.h"
#include "TfmButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace zorvan::test {
namespace {

// Runs the main window over fake joysticks and a settings file, and checks what a change of
// profile does to the rows, the output, the scans and the file. Each test writes the settings
// before Create(), as the window starts from them. After that, input goes in through pos() and
// takes effect at a Tick(), while choices go through the strip's controls. Results are read back
// from the widgets, from FState() or from the saved file.
class ProfilesWindowTest : public WindowFixture {
protected:
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent by
  // hand. Without it a slot on activated would never see the test's choice.
  static void Pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  const TfmMain::ProfileControls& bar() { return window->ProfileBar(); }
  int32_t Active() { return window->Profiles().active; }
  // The reference leads straight into the fake joystick 1, so a value written here stays until it
  // is overwritten and counts from the next Tick().
  JoyPos& pos() { return joys.joys[1].pos; }
};


TEST_F(ProfilesWindowTest, ChoosingFromTheListShowsItsRowsAndThePickupHoldsTheAxis) {
  WriteSettings(kTwoProfiles);
  Create();
  EXPECT_EQ(Items(bar().list), QStringList({"Flight", "Drive"}));
  pos().x = 10000;
  pos().z = 50000;
  Tick();
  // This is the value the output has to keep across the switch; Z already stands at 50000, so a
  // jump to Drive's axis would show.
  ASSERT_EQ(window->FState().Analog(0), 10000);

  Pick(bar().list, 1);
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(SourceAxis(0)->currentIndex(), 2) << "Drive's rows are shown";
  EXPECT_EQ(SwitchLabel(2)->text(), "Btn03");
  EXPECT_EQ(bar().program->text(), "racer");
  EXPECT_TRUE(window->FActive()) << "the relay stays on";
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 10000) << "held until Z comes near";
  // Z is now 2000 away from the held 10000, where before it was 40000 away.
  pos().z = 12000; // within 3277
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 12000);
  // A leap of 28000 is far beyond the pickup range, so following it shows that the distance
  // matters only until the axis is picked up.
  pos().z = 40000;
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 40000) << "picked up";
  EXPECT_FALSE(window->HasUnsavedChanges()) << "choosing a profile edits none";

  // Back: Flight's X takes over the same way.
  Pick(bar().list, 0);
  EXPECT_EQ(SourceAxis(0)->currentIndex(), 0);
  EXPECT_EQ(SwitchLabel(2)->text(), "");
  Tick();
  // X still reads 10000, 30000 away from the last output of 40000, so the output holds.
  EXPECT_EQ(window->FState().Analog(0), 40000);
}

TEST_F(ProfilesWindowTest, TheStepButtonStepsOnceAndAHeldButtonIsNoNewPress) {
  WriteSettings(kTwoProfiles);
  Create();
  Tick();
  // Button 7 steps; button 3, Drive's group button, is held across the switch.
  pos().buttons = (1u << 7) | (1u << 3);
  Tick();
  EXPECT_EQ(Active(), 1) << "stepped after the tick";
  // The number of ticks is odd on purpose: Drive steps with button 7 too, so if each tick counted
  // as a press, the profile would go 1, 0, 1, 0 and end at 0. An even number would end at 1 again
  // and hide the error.
  for (int k = 0; k < 3; ++k) Tick();
  EXPECT_EQ(Active(), 1) << "a held step button steps once";
  // Drive's group takes up the member its rows show on, as a load does.
  EXPECT_TRUE(OnBox(2)->isChecked());
  EXPECT_FALSE(OnBox(3)->isChecked()) << "the held group button is no press in Drive";

  // The release has to be seen by a tick of its own, or the next press would look like the same
  // held button.
  pos().buttons = 0;
  Tick();
  pos().buttons = 1u << 3;
  Tick();
  EXPECT_FALSE(OnBox(2)->isChecked());
  EXPECT_TRUE(OnBox(3)->isChecked()) << "a fresh press cycles the group";
  EXPECT_EQ(Active(), 1);
  // Button 3 stays down, so button 7 is the one new press in this tick.
  pos().buttons = (1u << 3) | (1u << 7);
  Tick();
  EXPECT_EQ(Active(), 0) << "and a fresh step press wraps round";
}

// Nothing of the profile left behind reaches the one shown: row notices held while the window
// was out of sight, learning on either page.
TEST_F(ProfilesWindowTest, AProfileSwitchStartsClean) {
  WriteSettings(kTwoProfiles);
  Create();
  window->show();
  Pick(bar().list, 1);
  Tick();
  window->showMinimized();
  // Drive's group steps to its row 3 while nobody can see the rows.
  pos().buttons = 1u << 3;
  Tick();
  // The switch comes before the window is shown again, so Drive's notice is still waiting when
  // Flight's rows take over.
  Pick(bar().list, 0);
  window->showNormal();
  EXPECT_FALSE(OnBox(3)->isChecked()) << "Drive's notice is not Flight's";
  EXPECT_TRUE(OnBox(3)->isEnabled());

  SourceJoy(1)->setCurrentIndex(1);
  ScanButton(1)->click();
  ASSERT_TRUE(window->FScanning);
  window->ButtonPage().SourceJoy(0)->setCurrentIndex(1);
  window->ButtonPage().Scan(0)->click();
  ASSERT_TRUE(window->ButtonPage().Scanning());
  // Button 3 is let go, so that button 5 below is a fresh press which a surviving scan would
  // learn.
  pos().buttons = 0;
  Pick(bar().list, 1);
  EXPECT_FALSE(window->FScanning);
  EXPECT_FALSE(window->ButtonPage().Scanning());
  EXPECT_EQ(window->ButtonPage().Scan(0)->text(), "Scan");
  pos().buttons = 1u << 5;
  Tick();
  EXPECT_EQ(window->ButtonPage().Source(0)->currentIndex(), -1) << "nothing learned into Drive";
  EXPECT_EQ(SwitchLabel(1)->text(), "");
}

TEST_F(ProfilesWindowTest, TheStepButtonWorksWhileAMappedJoystickIsUnplugged) {
  std::string text = kTwoProfiles;
  // Put in front of [Profile 0], the line ends up as a second row of the mapping before it, which
  // the count of 2 below confirms. It reads joystick 4, while the step button sits on joystick 1.
  text.insert(text.find("[Profile 0]"), "1=Joy04,Axs01,Joy02,Axs01,False,True\n");
  WriteSettings(text);
  Create();
  ASSERT_EQ(window->FMapping()->MapCount(), 2);
  joys.Unplug(4);
  Tick();
  ASSERT_EQ(presenter.boxes.size(), 1u) << "the absent joystick is reported";
  pos().buttons = 1u << 7;
  Tick();
  EXPECT_EQ(Active(), 1);
}

// The strip's step button: Scan learns it from the next press on any joystick, the field
// shows it, Clear takes it away, and each profile shows its own.
TEST_F(ProfilesWindowTest, TheStripLearnsShowsAndClearsTheStepButton) {
  WriteSettings(kTwoProfiles);
  Create();
  EXPECT_EQ(bar().stepButton->text(), "Btn07 on ID 1");
  EXPECT_TRUE(bar().stepButton->isReadOnly());
  EXPECT_EQ(bar().stepButton->placeholderText(), "none");
  bar().clearStep->click();
  EXPECT_EQ(bar().stepButton->text(), "");
  EXPECT_FALSE(bar().clearStep->isEnabled());
  EXPECT_TRUE(window->HasUnsavedChanges());

  bar().scanStep->click();
  EXPECT_EQ(bar().scanStep->text(), "Press");
  EXPECT_TRUE(bar().clearStep->isEnabled());
  joys.joys[0].pos.buttons = 1u << 11;
  Tick();
  EXPECT_EQ(bar().stepButton->text(), "Btn11 on ID 0");
  // The field still shows Flight's button, so the press that was learned did not also step to
  // Drive.
  EXPECT_EQ(bar().scanStep->text(), "Scan");
  joys.joys[0].pos.buttons = 0;
  Tick();
  joys.joys[0].pos.buttons = 1u << 11;
  Tick();
  EXPECT_EQ(Active(), 1) << "the learned button steps";
  EXPECT_EQ(bar().stepButton->text(), "Btn07 on ID 1") << "Drive keeps its own";

  // Drive is in use by now, yet the button learned for Flight is written to Flight's section.
  window->SaveSettings();
  EXPECT_NE(ReadSettings().find("[Profile 0]\nName=Flight\nStepButton=Joy00,Btn11\n"), std::string::npos)
      << ReadSettings();
}

TEST_F(ProfilesWindowTest, ARunningProgramTakesItsProfileAndTheOldOneReturns) {
  WriteSettings(std::string(kTwoProfiles) + "[Profile 2]\nName=Other\n");
  // Three profiles, Other in use.
  std::string text = ReadSettings();
  // The lengths 14 and 15 are those of the texts searched for, so just the digits change.
  text.replace(text.find("MappingCount=2"), 14, "MappingCount=3");
  text.replace(text.find("ActiveMapping=0"), 15, "ActiveMapping=2");
  WriteSettings(text);
  std::vector<std::string> running = {"bash"};
  int looks = 0;
  Create();
  // The list is captured by reference, so later assignments to running are what the next look
  // sees.
  window->SetProgramList([&] {
    ++looks;
    return running;
  });
  ASSERT_EQ(Active(), 2);
  window->WatchPrograms();
  EXPECT_EQ(Active(), 2);
  running = {"bash", "racer"};
  window->WatchPrograms();
  EXPECT_EQ(Active(), 1) << "the game started";
  EXPECT_EQ(bar().list->currentIndex(), 1);

  // A choice by hand while the game runs stands.
  Pick(bar().list, 0);
  // The program is still running at both looks, so it is its start that switches the profile, not
  // its presence.
  window->WatchPrograms();
  window->WatchPrograms();
  EXPECT_EQ(Active(), 0);

  running = {"bash"};
  window->WatchPrograms();
  // Profile 2 was in use when the program started; the choice of 0 made by hand in between does
  // not replace it.
  EXPECT_EQ(Active(), 2) << "the game ended: the profile from before it returns";
  // One look for each call of WatchPrograms: one before the start, one at it, two after the choice
  // by hand and one at the end.
  EXPECT_EQ(looks, 5);
  EXPECT_EQ(window->ProgramTimer.interval(), 1000);
  EXPECT_TRUE(window->ProgramTimer.isActive());
}

TEST_F(ProfilesWindowTest, WithoutProgramNamesNothingIsRead) {
  WriteSettings("[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  int looks = 0;
  window->SetProgramList([&] {
    ++looks;
    return std::vector<std::string>{"racer"};
  });
  // No profile names a program, so the list is not even asked for, although it would offer one.
  window->WatchPrograms();
  EXPECT_EQ(looks, 0);
}

TEST_F(ProfilesWindowTest, NewRenameDeleteAndSaveWriteEveryProfile) {
  WriteSettings("[Main]\nActive=0\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  EXPECT_EQ(Items(bar().list), QStringList({"Default"}));
  EXPECT_FALSE(bar().remove->isEnabled()) << "the last profile cannot go";
  // The handler is called directly because a click on a disabled button does nothing; it must
  // refuse by itself as well.
  EXPECT_THROW(window->pbDeleteProfileClick(nullptr), Exception);

  bar().add->click();
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(SourceAxis(0)->currentIndex(), 0) << "a copy of the one in use";
  EXPECT_TRUE(window->HasUnsavedChanges());
  bar().name->setText("Taxi");
  bar().rename->click();
  bar().program->setText("taxi.exe");
  // setText does not emit textEdited, which Qt keeps for typing, so the edit is signalled by hand.
  emit bar().program->textEdited("taxi.exe");
  EXPECT_EQ(Items(bar().list), QStringList({"Default", "Taxi"}));
  // The saved file must show Axs01 in [Mapping 1] and still Axs00 in [Mapping 0], which proves
  // that the new profile is a separate copy.
  Pick(SourceAxis(0), 1); // Taxi's own edit
  ui().Button1->click();
  EXPECT_FALSE(window->HasUnsavedChanges());
  const std::string saved = ReadSettings();
  for (const char* part :
       {"MappingCount=2\n", "ActiveMapping=1\n", "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n",
        "[Mapping 1]\n0=Joy01,Axs01,Joy02,Axs00,False,True\n",
        "[Profile 1]\nName=Taxi\nProgram=taxi.exe\n"})
    EXPECT_NE(saved.find(part), std::string::npos) << part << " in\n" << saved;
  EXPECT_EQ(saved.find("[Profile 0]"), std::string::npos) << "an unnamed profile 0 has none";

  // Deleting asks first, naming the profile; no keeps it.
  std::vector<std::string> asked;
  bool answer = false;
  window->SetDeleteQuestion([&](const std::string& profile) {
    asked.push_back(profile);
    return answer;
  });
  bar().remove->click();
  EXPECT_EQ(asked, std::vector<std::string>({"Taxi"}));
  EXPECT_EQ(Items(bar().list), QStringList({"Default", "Taxi"}));
  EXPECT_FALSE(window->HasUnsavedChanges());

  // Deleting the one in use shows the one before it.
  answer = true;
  bar().remove->click();
  EXPECT_EQ(Items(bar().list), QStringList({"Default"}));
  EXPECT_EQ(SourceAxis(0)->currentIndex(), 0);
  ui().Button1->click();
  const std::string after = ReadSettings();
  EXPECT_NE(after.find("MappingCount=1\nActiveMapping=0\n"), std::string::npos) << after;
  // A smaller count is not enough: the sections of the deleted profile must leave the file too.
  EXPECT_EQ(after.find("[Mapping 1]"), std::string::npos) << after;
  EXPECT_EQ(after.find("[Profile 1]"), std::string::npos) << after;
}

TEST_F(ProfilesWindowTest, AFailedLoadStillListsEveryProfileAndTheSaveKeepsThem) {
  // The row of [Mapping 1] differs from the good one in its target, Axs09, and the load fails on
  // it while that profile is the active one.
  WriteSettings("[Main]\nMappingCount=2\nActiveMapping=1\n"
                "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "[Mapping 1]\n0=Joy01,Axs00,Joy02,Axs09,False,True\n"
                "[Profile 1]\nName=Broken\n");
  Create();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_TRUE(presenter.boxes[0].text.contains("[Mapping 1]")) << presenter.boxes[0].text.toStdString();
  EXPECT_EQ(Items(bar().list), QStringList({"Default", "Broken"}));
  // An edit outside the profiles, so that the save has something new to write while the rows of
  // the failed load are in play.
  ui().eIndicationStep->setText("0.2");
  ui().Button1->click();
  EXPECT_NE(ReadSettings().find("[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"),
            std::string::npos)
      << ReadSettings();
  EXPECT_NE(ReadSettings().find("[Profile 1]\nName=Broken\n"), std::string::npos);
}

} // namespace
} // namespace zorvan::test
