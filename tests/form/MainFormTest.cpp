// The window's whole behaviour through a face without a toolkit.
#include "ExampleSettings.h"
#include "FakeJoystickService.h"
#include "FakeView.h"
#include "FormTexts.h"
#include "MainForm.h"
#include "RecordingChannel.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {


class MainFormTest : public ::testing::Test {
protected:
  MainFormTest() : platform{joys, channel, folder.Path("ZORVAN.Test.bin"), '.'} {
    for (int id : {0, 1, 2}) {
      FakeJoy& joy = joys.Present(id);
      joy.caps.productName = "Pad " + std::to_string(id);
      joy.caps.manufacturer = static_cast<uint16_t>(100 + id);
      joy.caps.numAxes = 6;
      joy.caps.xMax = joy.caps.yMax = joy.caps.zMax = 65535;
    }
    for (size_t id = 3; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
    joys.joys[2].caps.manufacturer = VirtualJoyProtocol::kVendor;
  }

  std::string SettingsPath() const { return folder.Path("ZORVAN.Test.ini"); }
  void WriteSettings(const std::string& text) { WriteBytes(SettingsPath(), text); }
  std::string ReadSettings() const { return ReadBytes(SettingsPath()); }

  MainForm& Open() {
    form.reset();
    view = FakeView{};
    form = std::make_unique<MainForm>(platform, view, boxes);
    form->Open();
    return *form;
  }
  JoyPos& stick() { return joys.joys[1].pos; }
  int32_t X() const { return form->Output().Analog(0); }

  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  FakeView view;
  RecordingBoxes boxes;
  std::unique_ptr<MainForm> form;
};

TEST_F(MainFormTest, StartUpShowsTheFileTheListsAndStartsTheTick) {
  WriteSettings(kExampleSettingsFile);
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  ASSERT_EQ(view.items.size(), 16u);
  EXPECT_EQ(view.items[1], "ID 1 - On: Pad 1");
  EXPECT_EQ(view.items[5], "ID 5 - Off");
  EXPECT_EQ(view.target, 2);
  EXPECT_EQ(view.shownJoystick, 0);
  EXPECT_TRUE(view.figuresShown);
  EXPECT_EQ(view.figures.manufacturer, 100u);

  EXPECT_EQ(view.rows[0].sourceJoy, 1);
  EXPECT_EQ(view.rows[0].sourceAxis, 0);
  EXPECT_TRUE(view.rows[0].onChecked);
  EXPECT_TRUE(view.rows[1].invert);
  for (int row : {3, 4}) {
    EXPECT_EQ(view.rows[static_cast<size_t>(row)].switchText, "Btn04") << row;
    EXPECT_FALSE(view.rows[static_cast<size_t>(row)].onEnabled) << row;
  }
  EXPECT_TRUE(view.rows[3].onChecked) << "a group's first member is live";
  EXPECT_EQ(view.general.pollInterval, "10");
  EXPECT_EQ(view.general.indicationStep, "0.2");
  EXPECT_TRUE(view.relayOn);
  EXPECT_STREQ(view.relayCaption.c_str(), "Off");
  EXPECT_TRUE(view.ticking);
  EXPECT_EQ(view.tickInterval, 10);
  EXPECT_EQ(view.settingsFile, SettingsPath());
  EXPECT_FALSE(view.unsaved);
  EXPECT_TRUE(view.deviceLine.empty());

  // Saved at once, the file is what it was.
  form->Save();
  EXPECT_EQ(ReadSettings(), kExampleSettingsFile);
}

// A row edit reaches the relay at once; the changed row waits for pickup, the others run on.
TEST_F(MainFormTest, ARowEditTakesEffectWithPickupAndMarksTheFormUnsaved) {
  WriteSettings("[Main]\nActive=1\nSwitchThreshold=5\n[Mapping 0]\n"
                "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy01,Axs01,Joy02,Axs01,False,True\n");
  Open();
  stick().x = 10000;
  stick().y = 20000;
  stick().z = 50000;
  form->Tick();
  ASSERT_EQ(X(), 10000);

  form->EditRowSourceAxis(0, 2); // Z, far from where X left the virtual axis
  EXPECT_TRUE(view.unsaved);
  stick().y = 21000;
  form->Tick();
  EXPECT_EQ(X(), 10000) << "held until Z comes near";
  EXPECT_EQ(form->Output().Analog(1), 21000) << "the unchanged row runs on";
  stick().z = 12000; // within the threshold of 3277
  form->Tick();
  EXPECT_EQ(X(), 12000);

  form->EditRowSourceAxis(0, 0);
  EXPECT_FALSE(view.unsaved) << "back as saved";
  form->ClearRow(1);
  EXPECT_EQ(view.rows[1], MappingRow{});
  stick().y = 30000;
  form->Tick();
  EXPECT_EQ(form->Output().Analog(1), 21000) << "a cleared row drives nothing";
}

TEST_F(MainFormTest, LearningOnBothPagesTakesTheNextPressOfTheRowsJoystick) {
  Open();
  // An axis row without a joystick cannot learn.
  form->LearnRow(2);
  ASSERT_EQ(boxes.notices, std::vector<std::string>({texts::kScanNeedsJoystick}));
  EXPECT_FALSE(form->axisLearning.armed);

  form->EditRowSourceJoy(2, 1);
  form->EditRowSourceAxis(2, 3);
  form->LearnRow(2);
  EXPECT_EQ(view.scanCaptions[2], "Press");
  joys.joys[0].pos.buttons = 1; // another joystick's press teaches nothing
  form->Tick();
  EXPECT_TRUE(form->axisLearning.armed);
  stick().buttons = 1u << 5;
  form->Tick();
  EXPECT_FALSE(form->axisLearning.armed);
  EXPECT_EQ(view.scanCaptions[2], "Scan");
  EXPECT_EQ(view.rows[2].switchText, "Btn05");
  EXPECT_FALSE(view.rows[2].onEnabled);
  ASSERT_EQ(form->Store()->SwitchCount(), 1) << "the store follows at once";
  EXPECT_EQ(form->Store()->GetSwitch(0).Button, 5);
  stick().buttons = 0;

  // The button page: a hat direction, while the axis rows' learning stays apart.
  form->EditButtonRow(4, {1, -1});
  form->LearnRow(6);
  form->LearnButtonRow(4);
  EXPECT_EQ(view.buttonCaptions[4], "Press");
  EXPECT_FALSE(form->axisLearning.armed) << "row 6 has no joystick";
  stick().pov = 9000; // right
  form->Tick();
  EXPECT_FALSE(form->LearningButton());
  EXPECT_EQ(view.buttonCaptions[4], "Scan");
  EXPECT_EQ(view.buttonRows.rows[4].source, kButtonSourceButtons + 1);
  EXPECT_EQ(form->Store()->Buttons()[4].Source, TButtonSource::Hat);
  EXPECT_TRUE(view.unsaved);
}

// Rows that learning grouped: Save rebuilds the store from the rows, one record per mapped
// row, groups by joystick and button in the order of their first row.
TEST_F(MainFormTest, SaveRebuildsTheStoreFromTheRows) {
  Open();
  const struct {
    int row, joy;
    int button; // learned, or -1
    bool mapped;
  } rows[] = {{0, 1, 3, true}, {1, 0, -1, true}, {2, 0, 3, true}, {3, 2, -1, false},
              {5, 1, 3, true}, {7, 1, -1, true}};
  for (const auto& r : rows) {
    form->EditRowSourceJoy(r.row, r.joy);
    if (r.mapped) form->EditRowSourceAxis(r.row, r.row % 6);
    if (r.button < 0) continue;
    form->LearnRow(r.row);
    joys.joys[static_cast<size_t>(r.joy)].pos.buttons = 1u << r.button;
    form->Tick();
    joys.joys[static_cast<size_t>(r.joy)].pos.buttons = 0;
  }
  form->EditRowOn(1, true);
  form->Save();
  ASSERT_TRUE(boxes.errors.empty());

  const auto live = form->Store();
  TzrvMapping& store = *live;
  ASSERT_EQ(store.MapCount(), 5);
  const int targets[] = {0, 1, 2, 5, 7};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(store.GetMap(j).TargetAxis, targets[j]);
    EXPECT_EQ(store.GetMap(j).TargetJoy, 2);
    EXPECT_EQ(store.GetMap(j).On, targets[j] == 1);
  }
  ASSERT_EQ(store.SwitchCount(), 2);
  EXPECT_EQ(store.GetSwitch(0).SourceJoy, 1);
  EXPECT_EQ(store.GetSwitch(0).Button, 3);
  EXPECT_EQ(store.GetSwitch(0).Members, std::vector<int32_t>({0, 3}));
  EXPECT_EQ(store.GetSwitch(1).SourceJoy, 0);
  EXPECT_EQ(store.GetSwitch(1).Members, std::vector<int32_t>({2}));
  EXPECT_NE(ReadSettings().find("[Switches 0]\n0=Joy01,Btn03,0,0,3\n1=Joy00,Btn03,0,2\n"), std::string::npos)
      << ReadSettings();

  for (int row = 0; row < kMappingRowCount; ++row) form->ClearRow(row);
  form->Save();
  EXPECT_EQ(form->Store()->MapCount(), 0);
  EXPECT_EQ(form->Store()->SwitchCount(), 0);
}

TEST_F(MainFormTest, AFileThatFailedIsKeptAsABackupByTheFirstSave) {
  const std::string damaged = "[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                              "1=Joy01,AxsXY,Joy02,Axs01,False,True\n";
  WriteSettings(damaged);
  Open();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_TRUE(boxes.errors[0].blocking);
  EXPECT_NE(boxes.errors[0].text.find("section [Mapping 0], key 1"), std::string::npos) << boxes.errors[0].text;
  EXPECT_EQ(view.rows[0].sourceAxis, 0) << "what could be read is shown";
  EXPECT_FALSE(form->RelayOn());
  EXPECT_TRUE(view.ticking) << "start-up goes on (StartAfterEachFailedLoad)";
  EXPECT_TRUE(view.unsaved);

  form->Save();
  EXPECT_EQ(ReadBytes(SettingsPath() + ".bak"), damaged);
  ASSERT_EQ(boxes.notices.size(), 1u);
  EXPECT_NE(boxes.notices[0].find(".bak"), std::string::npos);
  form->Save();
  EXPECT_EQ(boxes.notices.size(), 1u) << "said once";
  EXPECT_EQ(ReadBytes(SettingsPath() + ".bak"), damaged) << "the backup is not overwritten";
}

TEST_F(MainFormTest, TheCloseQuestionSavesDiscardsOrKeepsTheWindow) {
  struct Case {
    UnsavedAnswer answer;
    bool closes, saved;
  };
  for (const Case& c : {Case{UnsavedAnswer::Cancel, false, false}, Case{UnsavedAnswer::Discard, true, false},
                        Case{UnsavedAnswer::Save, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    WriteSettings(kExampleSettingsFile);
    Open();
    EXPECT_TRUE(form->MayClose()) << "nothing changed: no question";
    EXPECT_EQ(view.unsavedQuestions, 0);
    view.unsavedAnswer = c.answer;
    form->EditPollInterval("20");
    EXPECT_TRUE(view.unsaved);
    EXPECT_EQ(form->MayClose(), c.closes);
    EXPECT_EQ(view.unsavedQuestions, 1);
    EXPECT_EQ(ReadSettings() != kExampleSettingsFile, c.saved);
    if (c.saved) {
      EXPECT_NE(ReadSettings().find("PollInterval=20\n"), std::string::npos);
    }
  }

  // A save that fails keeps the window, and says why.
  Open();
  view.unsavedAnswer = UnsavedAnswer::Save;
  form->EditIndicationStep("abc");
  EXPECT_FALSE(form->MayClose());
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0].text, "'abc' is not a valid floating point value.\nField: Indication Step (%)");

  // The session's end neither asks nor saves.
  form->CloseFromSystem();
  EXPECT_TRUE(form->MayClose());
  EXPECT_EQ(view.unsavedQuestions, 1);
}

TEST_F(MainFormTest, ProfilesSwitchByListByStepButtonAndByProgram) {
  WriteSettings(kTwoProfiles);
  Open();
  EXPECT_EQ(view.profiles.titles, std::vector<std::string>({"Flight", "Drive"}));
  EXPECT_TRUE(view.profiles.canDelete);
  stick().x = 10000;
  stick().z = 50000;
  form->Tick();
  ASSERT_EQ(X(), 10000);

  // By list: Drive's rows, and its axis waits for pickup.
  form->SwitchProfile(1);
  EXPECT_EQ(view.profiles.active, 1);
  EXPECT_EQ(view.profiles.program, "racer");
  EXPECT_EQ(view.rows[0].sourceAxis, 2);
  EXPECT_EQ(view.rows[2].switchText, "Btn03");
  EXPECT_TRUE(form->RelayOn());
  form->Tick();
  EXPECT_EQ(X(), 10000) << "held until Z comes near";
  stick().z = 11000;
  form->Tick();
  EXPECT_EQ(X(), 11000);
  EXPECT_FALSE(view.unsaved) << "choosing a profile edits none";

  // By the step button: one press, one step; a held button is no new press.
  stick().buttons = 1u << 7;
  form->Tick();
  EXPECT_EQ(form->Profiles().active, 0);
  form->Tick();
  EXPECT_EQ(form->Profiles().active, 0);
  stick().buttons = 0;
  form->Tick();
  // The window answered the press: Flight relays X again, once it comes near the held value.
  stick().x = 12000;
  form->Tick();
  EXPECT_EQ(X(), 12000);

  // By program: the racer's profile while it runs, the one before it afterwards.
  std::vector<std::string> running = {"bash"};
  form->SetProgramList([&] { return running; });
  form->WatchPrograms();
  EXPECT_EQ(form->Profiles().active, 0);
  running.push_back("RACER.EXE");
  form->WatchPrograms();
  EXPECT_EQ(form->Profiles().active, 1);
  running.pop_back();
  form->WatchPrograms();
  EXPECT_EQ(form->Profiles().active, 0);
}

TEST_F(MainFormTest, NewRenameAndDeleteProfilesAskAndAreSaved) {
  WriteSettings("[Main]\nActive=0\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Open();
  EXPECT_FALSE(view.profiles.canDelete);
  EXPECT_THROW(form->DeleteProfile(), std::exception);
  form->NewProfile();
  EXPECT_EQ(view.profiles.active, 1);
  EXPECT_EQ(view.rows[0].sourceAxis, 0) << "a copy of the one in use";
  form->RenameProfile("  Taxi ");
  form->EditProgram("taxi.exe");
  EXPECT_EQ(view.profiles.titles, std::vector<std::string>({"Default", "Taxi"}));
  form->Save();
  EXPECT_NE(ReadSettings().find("[Profile 1]\nName=Taxi\nProgram=taxi.exe\n"), std::string::npos)
      << ReadSettings();

  view.deleteAnswer = false;
  form->DeleteProfile();
  EXPECT_EQ(view.deleteQuestions, std::vector<std::string>({"Taxi"}));
  EXPECT_EQ(form->Profiles().Count(), 2);
  view.deleteAnswer = true;
  form->DeleteProfile();
  EXPECT_EQ(view.profiles.titles, std::vector<std::string>({"Default"}));
  EXPECT_TRUE(view.unsaved);
}

// An unplugged source is reported once while it stays away, naming it; the others relay on.
TEST_F(MainFormTest, AnUnpluggedJoystickIsReportedOnceAndAgainAfterItCameBack) {
  joys.joys[0].identity = {"ab", "", "Pedals"};
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy00,Axs01,Joy02,Axs01,False,True\n");
  Open();
  joys.Unplug(0);
  stick().x = 5000;
  form->Tick();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_FALSE(boxes.errors[0].blocking);
  EXPECT_NE(boxes.errors[0].text.find("\nJoystick 0 (Pedals) is not connected."), std::string::npos)
      << boxes.errors[0].text;
  EXPECT_EQ(X(), 5000) << "the other joystick relays";
  form->Tick();
  EXPECT_EQ(boxes.errors.size(), 1u) << "shown once";

  joys.Present(0);
  form->Tick();
  joys.Unplug(0);
  form->Tick();
  EXPECT_EQ(boxes.errors.size(), 2u) << "shown again after a clean tick";
}

// A virtual joystick taken away while relaying (another program took the device) is reported
// once; the relay goes on and says so again only after the device was back.
TEST_F(MainFormTest, AVirtualJoystickLostWhileRelayingIsReportedOnce) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Open();
  channel.sendFailure = "vJoy device 1 was lost.";
  form->Tick();
  form->Tick();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0].text, "vJoy device 1 was lost.");
  EXPECT_FALSE(boxes.errors[0].blocking);
  stick().x = 4321;
  form->Tick();
  EXPECT_EQ(X(), 4321) << "the relay goes on";
  channel.sendFailure.clear();
  form->Tick();
  channel.sendFailure = "vJoy device 1 was lost.";
  form->Tick();
  EXPECT_EQ(boxes.errors.size(), 2u);
  // With the relay off nothing is sent, and nothing is reported.
  form->ToggleRelay();
  channel.sendFailure = "vJoy device 1 was lost again.";
  form->Tick();
  EXPECT_EQ(boxes.errors.size(), 2u);
}

TEST_F(MainFormTest, TheShownJoystickIsNamedWhileAbsentAndCanBeForgotten) {
  WriteSettings("[Main]\n[Joysticks]\n5=cd,,Old Pedals\n");
  Open();
  EXPECT_EQ(view.items[5], "ID 5 - Off (Old Pedals)");
  form->Tick();
  ASSERT_TRUE(view.figuresShown);
  form->ShowJoystick(5);
  EXPECT_EQ(view.remembered, "Not connected: Old Pedals");
  EXPECT_TRUE(view.canForget);
  EXPECT_FALSE(view.figuresShown) << "no figures of another joystick stay";
  const int shows = view.itemShows;
  form->ForgetShownJoystick();
  EXPECT_EQ(view.remembered, "");
  EXPECT_FALSE(view.canForget);
  EXPECT_TRUE(view.unsaved) << "forgetting changes what a save writes";
  // Every list reads it at once as an id that nothing is kept for, the others as they were.
  EXPECT_EQ(view.itemShows, shows + 1);
  EXPECT_EQ(view.items[5], "ID 5 - Off");
  EXPECT_EQ(view.shortItems[5], "5: Off");
  EXPECT_EQ(view.items[1], "ID 1 - On: Pad 1");
  form->ForgetShownJoystick();
  EXPECT_EQ(view.itemShows, shows + 1) << "nothing more to forget";
}

// A joystick that is away shows no figures: not the ones of the joystick shown before it, not
// its own last ones; back again, it shows its own.
TEST_F(MainFormTest, AnAwayJoystickShowsNoFiguresAndOneThatComesBackShowsItsOwn) {
  WriteSettings("[Main]\n[Joysticks]\n5=cd,,Old Pedals\n");
  joys.joys[0].pos.x = 30000;
  Open();
  ASSERT_TRUE(view.figuresShown);
  // Chosen before any tick read the stick shown first.
  form->ShowJoystick(5);
  EXPECT_FALSE(view.figuresShown) << "the first stick's figures stay";
  form->Tick();
  EXPECT_FALSE(form->Held().Pending()) << "no reading of another stick is handed over";

  form->ShowJoystick(1);
  form->Tick();
  ASSERT_TRUE(view.figuresShown);
  EXPECT_EQ(view.figures.manufacturer, 101u);
  ASSERT_TRUE(form->Held().Pending());
  form->Held().TakeFrame([](int, const HeldDisplay::AxisReading&) {}, [](int, bool) {});
  joys.Unplug(1);
  form->Tick();
  EXPECT_FALSE(view.figuresShown) << "unplugged while shown";
  EXPECT_FALSE(form->Held().Pending());

  joys.Present(1).pos.x = 1234;
  form->Tick();
  ASSERT_TRUE(view.figuresShown) << "back, without being chosen again";
  EXPECT_EQ(view.figures.manufacturer, 101u);
  int32_t shownX = -1;
  form->Held().TakeFrame([&](int axis, const HeldDisplay::AxisReading& r) { if (axis == 0) shownX = r.label; },
                         [](int, bool) {});
  EXPECT_EQ(shownX, 1234);
}

// The program's own virtual joystick keeps its slot in every list, marked; it is refused as a
// source, and a file that names one relays nothing from it and says so once.
class OwnJoystickTest : public MainFormTest {
protected:
  OwnJoystickTest() {
    joys.joys[2].caps.product = VirtualJoyProtocol::kProduct;
    joys.joys[2].caps.productName = VirtualJoyProtocol::kName;
  }
};

TEST_F(OwnJoystickTest, IsListedMarkedAndRefusedAsASource) {
  WriteSettings("[Main]\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Open();
  ASSERT_EQ(view.items.size(), 16u);
  EXPECT_EQ(view.items[2], "ID 2 - On: Zorvan Virtual Joystick (Zorvan's own)");
  EXPECT_EQ(view.shortItems[2], "2: Zorvan Virtual Joystick");
  EXPECT_EQ(view.target, 2) << "still the target";
  ASSERT_TRUE(boxes.notices.empty());

  form->EditRowSourceJoy(0, 2);
  EXPECT_EQ(form->Rows().rows[0].sourceJoy, 1);
  EXPECT_EQ(view.rows[0].sourceJoy, 1) << "the list goes back";
  form->EditButtonRow(3, ButtonRow{2, 0});
  EXPECT_EQ(form->ButtonPage().rows[3], ButtonRow{});
  EXPECT_EQ(view.buttonRows.rows[3], ButtonRow{});
  EXPECT_EQ(boxes.notices, std::vector<std::string>(2, texts::kOwnJoystickRefused));
  EXPECT_FALSE(view.unsaved);

  // Any other joystick is taken as before, the status area may show it.
  form->EditButtonRow(3, ButtonRow{1, 0});
  EXPECT_EQ(form->ButtonPage().rows[3], (ButtonRow{1, 0}));
  form->ShowJoystick(2);
  EXPECT_TRUE(view.figuresShown);
  EXPECT_EQ(view.figures.product, VirtualJoyProtocol::kProduct);
}

TEST_F(OwnJoystickTest, AFileThatNamesItLoadsRelaysNothingFromItAndSaysSoOnce) {
  const std::string file = "[Main]\nVer=1\nActive=1\nMappingCount=1\nActiveMapping=0\n"
                           "PollInterval=5\nSwitchThreshold=0\nIndicationCounter=0\nIndicationStep=0\n"
                           "[Mapping 0]\n"
                           "0=Joy02,Axs00,Joy02,Axs00,False,True\n"
                           "1=Joy01,Axs01,Joy02,Axs01,False,False\n"
                           "2=Joy01,Axs01,Joy02,Axs02,False,False\n"
                           "3=Joy02,Axs01,Joy02,Axs03,False,False\n"
                           "4=Joy02,Axs01,Joy02,Axs04,False,False\n"
                           "[Switches 0]\n"
                           "0=Joy01,Btn00,0,1,2\n"
                           "1=Joy02,Btn01,0,3,4\n"
                           "[Buttons 0]\n0=Joy02,Btn00\n1=Joy01,Btn02\n";
  WriteSettings(file);
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  EXPECT_EQ(boxes.notices, std::vector<std::string>{texts::OwnJoystickInFile(2)});
  EXPECT_EQ(view.rows[0].sourceJoy, 2) << "the rows show the file";
  EXPECT_EQ(view.rows[3].switchText, "Btn01");
  EXPECT_FALSE(view.unsaved);

  // The relay runs the physical stick's records and group, and nothing of joystick 2.
  const auto store = form->Store();
  ASSERT_EQ(store->MapCount(), 2);
  ASSERT_EQ(store->SwitchCount(), 1);
  EXPECT_EQ(store->GetSwitch(0).SourceJoy, 1);
  EXPECT_EQ(store->GetSwitch(0).Members, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(store->Buttons()[0].Source, TButtonSource::None);
  FakeJoy& own = joys.joys[2];
  own.pos.x = own.pos.y = 40000;
  own.pos.buttons = 0b11;
  stick().y = 7000;
  stick().buttons = 1u << 2;
  form->Tick();
  const TVirtualJoyState out = form->Output();
  EXPECT_EQ(out.Analog(0), 0) << "X is not fed back";
  EXPECT_EQ(out.Analog(1), 7000) << "joystick 1's group relays";
  EXPECT_EQ(out.Analog(3), 0);
  EXPECT_FALSE(out.Digital(0));
  EXPECT_TRUE(out.Digital(1));
  EXPECT_EQ(joys.grabs, std::vector<uint32_t>{}) << "nor is it ever taken from the system";

  // Learning from it is refused too; a save keeps the file as it was.
  form->LearnRow(0);
  EXPECT_FALSE(form->axisLearning.armed);
  EXPECT_EQ(boxes.notices.back(), texts::kOwnJoystickRefused);
  form->Save();
  EXPECT_EQ(ReadSettings(), file);
  EXPECT_EQ(boxes.notices.size(), 2u) << "said once, at the load";
}

TEST_F(MainFormTest, ThePageChangesTheShapeAndKeepsTheChosenOutput) {
  WriteSettings("[Main]\n[Virtual Joystick]\nOutput=vJoy\nDevice=2\n");
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  form->ChooseDeviceOptions(VirtualJoyOptions{.hatMode = true});
  EXPECT_TRUE(form->deviceOptions.hatMode);
  EXPECT_EQ(form->deviceOptions.output, VirtualJoyOutput::VJoy);
  EXPECT_EQ(form->deviceOptions.VJoyDevice(), 2);
  form->Save();
  EXPECT_NE(ReadSettings().find("Output=vJoy\n"), std::string::npos) << ReadSettings();
  EXPECT_NE(ReadSettings().find("Device=2\n"), std::string::npos) << ReadSettings();
}

// Hiding the sticks is no part of the device's shape: toggling it sends the device nothing.
TEST_F(MainFormTest, HidingTheSticksIsSavedWithoutReCreatingTheDevice) {
  WriteSettings("[Main]\n[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\n");
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  const auto optionRequests = [this] {
    int n = 0;
    for (const RecordedCall& call : channel.Sends())
      n += call.code == VirtualJoyProtocol::kSetOptionsCode ? 1 : 0;
    return n;
  };
  int before = optionRequests();
  VirtualJoyOptions chosen = form->deviceOptions;
  chosen.hideSticks = true;
  form->ChooseDeviceOptions(chosen);
  EXPECT_EQ(optionRequests(), before) << "the device is not re-created";
  EXPECT_TRUE(form->deviceOptions.hideSticks);
  EXPECT_TRUE(view.unsaved);
  form->Save();
  const std::string section = "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nHideSticks=1\n";
  EXPECT_NE(ReadSettings().find(section), std::string::npos) << ReadSettings();
  Open();
  EXPECT_TRUE(view.buttonRows.device.hideSticks);
  EXPECT_FALSE(view.unsaved);
  before = optionRequests(); // the new start-up told the device its shape
  chosen.hideSticks = false;
  form->ChooseDeviceOptions(chosen);
  EXPECT_EQ(optionRequests(), before) << "nor when it is switched off";
  EXPECT_TRUE(view.unsaved);
}

TEST_F(MainFormTest, TheRelayHidesTheMappedSticksOnlyWithTheOption) {
  const std::string mapping = "[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n";
  WriteSettings(mapping);
  Open();
  form->Tick();
  EXPECT_TRUE(joys.grabs.empty()) << "without the option the service is never asked";

  WriteSettings(mapping + "[Virtual Joystick]\nHideSticks=1\n");
  joys.grabs.clear();
  Open();
  EXPECT_EQ(joys.grabs, std::vector<uint32_t>{0b10}) << "joystick 1, not the target";
  form->EditButtonRow(0, ButtonRow{0, 3});
  EXPECT_EQ(joys.grabs, (std::vector<uint32_t>{0b10, 0b11}));
  form->Tick();
  form->ToggleRelay();
  EXPECT_EQ(joys.grabs.back(), 0u);
  form->ToggleRelay();
  VirtualJoyOptions off = form->deviceOptions;
  off.hideSticks = false;
  form->ChooseDeviceOptions(off);
  EXPECT_EQ(joys.grabs, (std::vector<uint32_t>{0b10, 0b11, 0, 0b11, 0}));

  // A failure is shown once, without blocking; the relay goes on.
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  joys.grabFailure = "Pad 1: Device or resource busy";
  off.hideSticks = true;
  form->ChooseDeviceOptions(off);
  stick().x = 2345;
  form->Tick();
  form->Tick();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0].text,
            "The mapped sticks could not be hidden from other programs: Pad 1: Device or resource busy.");
  EXPECT_FALSE(boxes.errors[0].blocking);
  EXPECT_EQ(X(), 2345);
}

TEST_F(MainFormTest, TheLineForSdlGamesNamesEachMappedPresentStickOnce) {
  // Joysticks 0..4: two twins, one of another maker, the virtual joystick, one unplugged.
  const struct {
    uint16_t vendor, product;
  } sticks[] = {{0x046d, 0xc215}, {0x046d, 0xc215}, {0x0b, 0xBEEF}, {VirtualJoyProtocol::kVendor, 0xbef0},
                {0x1234, 0x5678}};
  for (size_t id = 0; id < 5; ++id) {
    joys.Present(static_cast<int32_t>(id)).caps.manufacturer = sticks[id].vendor;
    joys.joys[id].caps.product = sticks[id].product;
  }
  joys.Unplug(4);
  const struct {
    uint32_t ids;
    const char* line;
  } cases[] = {
      {0, ""},
      {0b1, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215"},
      {0b101, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215,0x000b/0xbeef"},
      {0b100, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x000b/0xbeef"},
      {0b111, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215,0x000b/0xbeef"},
      {0b1000, ""},
      {0b10000, ""},
      {0b11110, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215,0x000b/0xbeef"},
      {uint32_t{1} << 31, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SdlIgnoreLine(joys, c.ids), c.line) << c.ids;

  // The page shows it for the store's sources, and again after an edit.
  WriteSettings("[Main]\n[Mapping 0]\n0=Joy02,Axs00,Joy03,Axs00,False,True\n");
  Open();
  EXPECT_EQ(view.sdlIgnoreLine, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x000b/0xbeef");
  form->EditButtonRow(0, ButtonRow{0, 1});
  EXPECT_EQ(view.sdlIgnoreLine, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x046d/0xc215,0x000b/0xbeef");
  form->ClearRow(0);
  form->ClearButtonRow(0);
  EXPECT_EQ(view.sdlIgnoreLine, "");
}

TEST_F(MainFormTest, GeneralValuesAreClampedWhenSetAndReadAsTyped) {
  WriteSettings("[Main]\nPollInterval=5000\nSwitchThreshold=-4\nIndicationCounter=7\n");
  Open();
  EXPECT_EQ(view.general.pollInterval, "1000");
  EXPECT_EQ(view.general.switchThreshold, "0");
  EXPECT_EQ(view.tickInterval, 1000);
  // Typed text that is no number counts as the minimum; the relay switch restarts the tick.
  form->EditPollInterval("fast");
  form->ToggleRelay();
  EXPECT_EQ(view.tickInterval, 1);
  EXPECT_TRUE(view.relayOn);
}

// The form with the relay on its own thread, as the program runs it: the fake sticks change
// only at the start of one of the engine's readings, and the test waits for what it expects.
// The live view follows the virtual joystick through a group switch: the member switched in
// indicates (its axis walks back to where it stood), then waits for pickup, then follows.
TEST_F(MainFormTest, TheLiveViewShowsTheOutputThroughASwitchAnIndicationAndAPickup) {
  WriteSettings("[Main]\nActive=1\nSwitchThreshold=5\nIndicationCounter=3\nIndicationStep=0.2\n"
                "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy01,Axs01,Joy02,Axs03,False,False\n2=Joy01,Axs01,Joy02,Axs04,False,False\n"
                "[Switches 0]\n0=Joy01,Btn04,0,1,2\n"
                "[Buttons 0]\n0=Joy01,Btn00\n12=Joy01,Pov00,Up\n13=Joy01,Pov00,Right\n"
                "[Virtual Joystick]\nHatMode=1\n");
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  using S = LiveAxisState;
  stick().x = 10000;
  stick().y = 20000;
  stick().buttons = 1u; // button 0 drives virtual button 0
  stick().pov = 4500;   // up and right: the hat's up-right
  form->Tick();
  LiveFigures live = form->Live();
  EXPECT_EQ(live.axes[0], 10000);
  EXPECT_EQ(live.axes[3], 20000);
  EXPECT_EQ(live.states, (std::array<S, 8>{S::Following, S::Unmapped, S::Unmapped, S::Following, S::Off,
                                           S::Unmapped, S::Unmapped, S::Unmapped}));
  EXPECT_EQ(live.buttons, (1u << 0) | (1u << 12) | (1u << 13));
  EXPECT_TRUE(live.hatMode);
  EXPECT_STREQ(live_view::HatText(live.hat), "Up Right");
  EXPECT_EQ(live.sending, LiveSending::Relaying);

  // The press: row 4 comes in and indicates from its last value 0, a step of 131 a tick.
  stick().buttons = 1u << 4;
  stick().pov = JOY_POVCENTERED;
  const struct {
    int32_t shown;
    S state;
  } walk[] = {{262, S::Indicating}, {131, S::Indicating}, {0, S::WaitingForPickup}};
  for (const auto& step : walk) {
    form->Tick();
    live = form->Live();
    EXPECT_EQ(live.axes[4], step.shown);
    EXPECT_EQ(live.states[4], step.state) << live_view::StateText(live.states[4]);
    EXPECT_EQ(live.states[3], S::Off);
  }
  EXPECT_EQ(live.buttons, 0u);
  EXPECT_STREQ(live_view::HatText(live.hat), "Centred");

  // Y is far from 0: held; near it: picked up, and then followed.
  form->Tick();
  EXPECT_EQ(form->Live().states[4], S::WaitingForPickup);
  EXPECT_EQ(form->Live().axes[4], 0);
  stick().y = 3000;
  form->Tick();
  EXPECT_EQ(form->Live().states[4], S::Following);
  EXPECT_EQ(form->Live().axes[4], 3000);
  stick().y = 40000;
  form->Tick();
  EXPECT_EQ(form->Live().axes[4], 40000);

  // Off, the view keeps what the virtual joystick holds and says so.
  form->ToggleRelay();
  stick().y = 1;
  form->Tick();
  EXPECT_EQ(form->Live().axes[4], 40000);
  EXPECT_EQ(form->Live().sending, LiveSending::RelayOff);
}

// The step button: learned by the strip's Scan from a new press on any physical joystick,
// shown, cleared, and saved as the profile's StepButton (a file without one stays as it was).
TEST_F(MainFormTest, TheStepButtonIsLearnedShownClearedAndSaved) {
  const std::string plain = "[Main]\nVer=1\nActive=0\nMappingCount=1\nActiveMapping=0\nPollInterval=10\n"
                            "SwitchThreshold=5\nIndicationCounter=30\nIndicationStep=0.2\n"
                            "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n";
  WriteSettings(plain);
  Open();
  ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  EXPECT_EQ(view.profiles.stepButton, "");
  EXPECT_FALSE(view.profiles.canClearStep);

  joys.joys[0].pos.buttons = 1u << 2; // held before the Scan: no press
  form->LearnStepButton();
  EXPECT_STREQ(view.profiles.stepScanCaption, "Press");
  EXPECT_TRUE(view.profiles.canClearStep) << "Clear ends the scan";
  form->Tick();
  joys.joys[2].pos.buttons = 1u; // the virtual joystick's own button echoes the relay
  form->Tick();
  EXPECT_TRUE(form->LearningStepButton());
  joys.joys[0].pos.buttons = 0;
  form->Tick();
  stick().buttons = 1u << 7;
  form->Tick();
  EXPECT_FALSE(form->LearningStepButton());
  EXPECT_EQ(view.profiles.stepButton, "Btn07 on ID 1");
  EXPECT_STREQ(view.profiles.stepScanCaption, "Scan");
  EXPECT_TRUE(view.profiles.canClearStep);
  EXPECT_TRUE(view.unsaved);
  form->Save();
  EXPECT_EQ(ReadSettings(), plain + "[Profile 0]\nName=\nStepButton=Joy01,Btn07\n");

  // A Scan that is cleared learns nothing; Clear then takes the button away.
  stick().buttons = 0;
  form->LearnStepButton();
  form->Tick();
  form->ClearStepButton();
  EXPECT_FALSE(form->LearningStepButton());
  stick().buttons = 1u << 3;
  form->Tick();
  EXPECT_EQ(view.profiles.stepButton, "");
  EXPECT_STREQ(view.profiles.stepScanCaption, "Scan");
  EXPECT_FALSE(view.profiles.canClearStep);
  EXPECT_TRUE(view.unsaved);
  form->Save();
  EXPECT_EQ(ReadSettings(), plain) << "without a step button the file is what it was";
}

// A learned step button steps at once, but not for the press that taught it.
TEST_F(MainFormTest, ALearnedStepButtonStepsFromItsNextPress) {
  WriteSettings(kTwoProfiles);
  Open();
  form->ClearStepButton();
  EXPECT_EQ(view.profiles.stepButton, "");
  stick().buttons = 1u << 7;
  form->Tick();
  EXPECT_EQ(form->Profiles().active, 0) << "cleared: button 7 steps no more";
  stick().buttons = 0;
  form->LearnStepButton();
  form->Tick();
  stick().buttons = 1u << 5;
  form->Tick();
  ASSERT_EQ(view.profiles.stepButton, "Btn05 on ID 1");
  form->Tick();
  EXPECT_EQ(form->Profiles().active, 0) << "the press that taught it";
  stick().buttons = 0;
  form->Tick();
  stick().buttons = 1u << 5;
  form->Tick();
  EXPECT_EQ(form->Profiles().active, 1);
  EXPECT_EQ(view.profiles.stepButton, "Btn07 on ID 1") << "Drive's own";

  // A switch ends a scan that waits.
  form->LearnStepButton();
  form->SwitchProfile(0);
  EXPECT_FALSE(form->LearningStepButton());
  EXPECT_STREQ(view.profiles.stepScanCaption, "Scan");
}

class RunningFormTest : public MainFormTest {
protected:
  void TearDown() override { form.reset(); }
  void StartWith(const std::string& settings) {
    WriteSettings(settings);
    Open();
    ASSERT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
    form->StartEngine();
    ASSERT_TRUE(form->EngineRunning());
  }
  // Ticks the window as its timer would until `done`, or for 30 s; every X seen on the way
  // is recorded.
  bool TickUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      form->Tick();
      seenX.push_back(X());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Change(std::function<void()> change) { joys.AtNextReading(std::move(change)); }
  bool Taken() {
    return TickUntil([this] { return joys.ChangesWaiting() == 0; });
  }
  std::vector<int32_t> seenX;
};

TEST_F(RunningFormTest, ManySavesWhileTheEngineRelaysNeitherRaceNorStopTheRelay) {
  StartWith(kExampleSettingsFile);
  for (int save = 0; save < 40; ++save) {
    form->Save();
    const uint32_t x = 1000u + static_cast<uint32_t>(save);
    Change([this, x] { stick().x = x; });
    ASSERT_TRUE(TickUntil([&] { return X() == static_cast<int32_t>(x); })) << "save " << save;
  }
  EXPECT_TRUE(boxes.errors.empty());
  EXPECT_NE(ReadSettings().find("SwitchThreshold="), std::string::npos);
}

// A move in the frame of the step press, and in the frame after it, goes out through the
// profile the press steps to, never through the one it leaves.
TEST_F(RunningFormTest, AStepPressSwitchesInThePassThatSeesItWithTheMovesAroundIt) {
  StartWith(kTwoProfiles);
  Change([this] {
    stick().x = 10000;
    stick().z = 50000;
  });
  ASSERT_TRUE(TickUntil([this] { return X() == 10000; }));
  seenX.clear();
  Change([this] {
    stick().buttons = 1u << 7;
    stick().x = 20000; // the same frame as the press
  });
  ASSERT_TRUE(Taken());
  Change([this] { stick().x = 30000; }); // the frame after it
  ASSERT_TRUE(Taken());
  ASSERT_TRUE(TickUntil([this] { return form->Profiles().active == 1; }));
  EXPECT_EQ(view.profiles.active, 1);
  EXPECT_EQ(view.rows[0].sourceAxis, 2) << "Drive's rows are shown";
  Change([this] { stick().z = 11000; }); // Z, near the held 10000, picks slot 0 up
  ASSERT_TRUE(TickUntil([this] { return X() == 11000; }));
  for (const int32_t x : seenX) EXPECT_TRUE(x == 10000 || x == 11000) << "slot 0 showed " << x;

  // Released and pressed again: back to Flight, where X waits for pickup near 11000.
  Change([this] { stick().buttons = 0; });
  ASSERT_TRUE(Taken());
  Change([this] { stick().buttons = 1u << 7; });
  ASSERT_TRUE(TickUntil([this] { return form->Profiles().active == 0; }));
  Change([this] { stick().x = 11500; });
  ASSERT_TRUE(TickUntil([this] { return X() == 11500; }));
}

// With the engine's thread: the live view reads what its passes published.
TEST_F(RunningFormTest, TheLiveViewFollowsTheRunningEngine) {
  StartWith(kExampleSettingsFile);
  Change([this] { stick().x = 7777; });
  ASSERT_TRUE(TickUntil([this] {
    const LiveFigures live = form->Live();
    return live.axes[0] == 7777 && live.states[0] == LiveAxisState::Following;
  }));
  EXPECT_EQ(form->Live().states[4], LiveAxisState::Off) << "the group's second member";
}

// With the engine's thread: the step button is learned between its passes.
TEST_F(RunningFormTest, TheStepButtonIsLearnedWhileTheEngineRuns) {
  StartWith(kExampleSettingsFile);
  form->LearnStepButton();
  Change([this] { stick().buttons = 1u << 9; });
  ASSERT_TRUE(TickUntil([this] { return !form->LearningStepButton(); }));
  EXPECT_EQ(view.profiles.stepButton, "Btn09 on ID 1");
  EXPECT_TRUE(view.unsaved);
}

TEST(NumberFieldTest, TextReadsAsANumberOrTheMinimumAndSettlesIntoTheRange) {
  const struct {
    const char* text;
    int32_t value;
    const char* settled;
  } cases[] = {{"42", 42, "42"},   {"+7", 7, "+7"},   {"-3", -3, "5"},          {"", 5, ""},
               {"1.5", 5, "1.5"},  {"12-", 5, "12-"}, {"99999999999", 5, "99999999999"},
               {"5000", 5000, "1000"}};
  for (const auto& c : cases) {
    NumberField field{5, 1000, c.text};
    EXPECT_EQ(field.Value(), c.value) << c.text;
    field.Settle();
    EXPECT_EQ(field.text, c.settled) << c.text;
  }
  // Typing: ASCII digits, signs and the separator; a digit of another script would only read
  // as the minimum.
  for (const char32_t c : {U'0', U'9', U'+', U'-', U','}) EXPECT_TRUE(NumberFieldAccepts(c, U',')) << static_cast<uint32_t>(c);
  for (const char32_t c : {U'.', U'e', U' ', U'\u0663'}) EXPECT_FALSE(NumberFieldAccepts(c, U',')) << static_cast<uint32_t>(c);

  NumberField field{5, 1000, "0"};
  field.Set(-10);
  EXPECT_EQ(field.text, "5");
  field.Set(2000);
  EXPECT_EQ(field.text, "1000");
}

} // namespace
} // namespace zorvan::test
