#include "Exception.h"
#include "ExampleSettings.h"
#include "FakeGeneralControls.h"
#include "IniFile.h"
#include "JoystickTable.h"
#include "MappingIni.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>

namespace zorvan {
namespace {

using test::ReadBytes;
using test::WriteBytes;

const char* const ExampleFile = test::kExampleSettingsFile;

// The persisted fields of a record, in file order.
struct Rec {
  int32_t sourceJoy, sourceAxis, targetJoy, targetAxis;
  bool invert, on;
  bool operator==(const Rec&) const = default;
};

Rec PersistedOf(const TzrvMapRec& r) {
  return {r.SourceJoy, r.SourceAxis, r.TargetJoy, r.TargetAxis, r.Invert, r.On};
}

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << '{' << r.sourceJoy << ',' << r.sourceAxis << ',' << r.targetJoy << ','
            << r.targetAxis << ',' << r.invert << ',' << r.on << '}';
}

void FillRecord(TzrvMapping& m, int32_t i, const Rec& r) {
  TzrvMapRec& rec = m.GetMap(i);
  rec.Index = i;
  rec.SourceJoy = r.sourceJoy;
  rec.SourceAxis = r.sourceAxis;
  rec.TargetJoy = r.targetJoy;
  rec.TargetAxis = r.targetAxis;
  rec.Invert = r.invert;
  rec.On = r.on;
}

// The store the example describes, built the way the save command builds it.
void BuildExampleStore(TzrvMapping& m) {
  m.Clear();
  m.SetMapCount(4);
  FillRecord(m, 0, {1, 0, 2, 0, false, true});
  FillRecord(m, 1, {1, 1, 2, 1, true, true});
  FillRecord(m, 2, {1, 3, 2, 3, false, false});
  FillRecord(m, 3, {1, 3, 2, 4, false, false});
  m.SetSwitchCount(1);
  TzrvSwitchRec& g = m.GetSwitch(0);
  g.SourceJoy = 1;
  g.Button = 4;
  g.Members = {2, 3};
  m.MapSort();
  m.SwSort();
}

class SettingsFileTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  std::string path = folder.Path("zorvan.ini");
  char sep = '.';
  TzrvMapping mapping;
  test::FakeGeneralControls controls;
  RelayValues derived;

  void Load(const std::string& text) {
    WriteBytes(path, text);
    LoadSettingsFile(path, sep, mapping, controls, derived);
  }
  // The load's error message, or "" when it succeeded.
  std::string LoadError(const std::string& text) {
    try {
      Load(text);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  void Save() { SaveSettingsFile(path, sep, mapping, controls, derived); }
  void SetGeneral(bool active, int32_t poll, int32_t threshold, int32_t counter,
                  const std::string& step) {
    controls.active = active;
    controls.SetPollInterval(poll);
    controls.SetSwitchThreshold(threshold);
    controls.SetIndicationCounter(counter);
    controls.SetIndicationStepText(step);
  }
};

TEST_F(SettingsFileTest, ExampleIsWrittenByteForByte) {
  BuildExampleStore(mapping);
  SetGeneral(true, 10, 5, 30, "0.2");
  Save();
  EXPECT_EQ(ReadBytes(path), ExampleFile);
  EXPECT_EQ(derived.thresholdRaw, 3277);
  EXPECT_EQ(derived.indicationCount, 30);
  EXPECT_EQ(derived.indicationStepRaw, 131);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // Saving the same again over the file changes nothing.
  Save();
  EXPECT_EQ(ReadBytes(path), ExampleFile);
}

TEST_F(SettingsFileTest, ExampleReadsBack) {
  Load(ExampleFile);
  ASSERT_EQ(mapping.MapCount(), 4);
  const Rec expected[] = {{1, 0, 2, 0, false, true},
                          {1, 1, 2, 1, true, true},
                          {1, 3, 2, 3, false, true}, // first member of the group
                          {1, 3, 2, 4, false, false}};
  for (int32_t i = 0; i < 4; ++i) {
    const TzrvMapRec& r = mapping.GetMap(i);
    EXPECT_EQ(r.Index, i);
    EXPECT_EQ(PersistedOf(r), expected[i]) << i;
    EXPECT_FALSE(r.AwaitPickup);
    EXPECT_EQ(r.IndicationLeft, 0);
    EXPECT_EQ(r.LastValue, 0);
  }
  ASSERT_EQ(mapping.SwitchCount(), 1);
  const TzrvSwitchRec& g = mapping.GetSwitch(0);
  EXPECT_EQ(g.SourceJoy, 1);
  EXPECT_EQ(g.Button, 4);
  EXPECT_EQ(g.Reserved, 0);
  EXPECT_EQ(g.Members, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(g.Current, 0);
  EXPECT_NO_THROW(mapping.GetSortedMapP(3));
  EXPECT_NO_THROW(mapping.GetSortedSwP(0));

  EXPECT_EQ(derived.thresholdRaw, 3277);
  EXPECT_EQ(derived.indicationCount, 30);
  EXPECT_EQ(derived.indicationStepRaw, 131);
  EXPECT_EQ(controls.PollInterval(), 10);
  EXPECT_EQ(controls.indicationStepText, "0.2");
  EXPECT_TRUE(controls.active);
  EXPECT_EQ(controls.toggles, 1);
  EXPECT_TRUE(controls.timerEnabled);
  EXPECT_EQ(controls.timerInterval, 10);
}

TEST_F(SettingsFileTest, NoFileGivesDefaultsAndCreatesNothing) {
  for (const char s : {'.', ','}) {
    TzrvMapping fresh;
    test::FakeGeneralControls c;
    RelayValues d;
    LoadSettingsFile(path, s, fresh, c, d);
    EXPECT_EQ(fresh.MapCount(), 0);
    EXPECT_EQ(fresh.SwitchCount(), 0);
    EXPECT_EQ(c.PollInterval(), 5);
    EXPECT_EQ(c.SwitchThreshold(), 5);
    EXPECT_EQ(c.IndicationCounter(), 30);
    EXPECT_EQ(c.indicationStepText, s == '.' ? "0.2" : "0,2");
    EXPECT_EQ(d.thresholdRaw, 3277);
    EXPECT_EQ(d.indicationCount, 30);
    EXPECT_EQ(d.indicationStepRaw, 131);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.toggles, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(SettingsFileTest, MainValues) {
  struct Case {
    const char* lines; // the "Main" section after its header
    char sep;
    int32_t poll, threshold, counter;
    const char* stepText;
    int32_t thresholdRaw, stepRaw;
    bool active;
  };
  const Case cases[] = {
      {"", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=7x\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=0x10\n", '.', 16, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=$20\n", '.', 32, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=0\n", '.', 1, 5, 30, "0.2", 3277, 131, false},
      {"PollInterval=5000\n", '.', 1000, 5, 30, "0.2", 3277, 131, false},
      {"SwitchThreshold=10\n", '.', 5, 10, 30, "0.2", 6554, 131, false},
      {"SwitchThreshold=30\n", '.', 5, 30, 30, "0.2", 19660, 131, false},
      {"SwitchThreshold=150\n", '.', 5, 100, 30, "0.2", 65535, 131, false},
      {"SwitchThreshold=-3\n", '.', 5, 0, 30, "0.2", 0, 131, false},
      {"IndicationCounter=150\n", '.', 5, 5, 100, "0.2", 3277, 131, false},
      {"IndicationCounter=0\n", '.', 5, 5, 0, "0.2", 3277, 131, false},
      {"Active=2\n", '.', 5, 5, 30, "0.2", 3277, 131, true},
      {"Active=1\n", '.', 5, 5, 30, "0.2", 3277, 131, true},
      {"Active=0\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"Active=True\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"Active=yes\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"IndicationStep=0,2\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"IndicationStep=0,5\n", ',', 5, 5, 30, "0,5", 3277, 328, false},
      {"IndicationStep=0.5\n", ',', 5, 5, 30, "0,2", 3277, 131, false},
      {"IndicationStep=-1\n", '.', 5, 5, 30, "-1", 3277, -655, false},
      {"IndicationStep=1\n", '.', 5, 5, 30, "1", 3277, 655, false},
      {"IndicationStep=0.00001\n", '.', 5, 5, 30, "1E-5", 3277, 0, false},
      {"IndicationStep=1e10\n", '.', 5, 5, 30, "10000000000", 3277, INT32_MAX, false},
      {"IndicationStep=1E400\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"IndicationStep=abc\n", '.', 5, 5, 30, "0.2", 3277, 131, false},
      {"pollinterval=20\nINDICATIONCOUNTER=3\n", '.', 20, 5, 3, "0.2", 3277, 131, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TzrvMapping fresh;
    test::FakeGeneralControls ctl;
    RelayValues d;
    WriteBytes(path, std::string("[Main]\n") + c.lines);
    LoadSettingsFile(path, c.sep, fresh, ctl, d);
    EXPECT_EQ(ctl.PollInterval(), c.poll);
    EXPECT_EQ(ctl.SwitchThreshold(), c.threshold);
    EXPECT_EQ(ctl.IndicationCounter(), c.counter);
    EXPECT_EQ(ctl.indicationStepText, c.stepText);
    EXPECT_EQ(d.thresholdRaw, c.thresholdRaw);
    EXPECT_EQ(d.indicationCount, c.counter);
    EXPECT_EQ(d.indicationStepRaw, c.stepRaw);
    EXPECT_EQ(ctl.active, c.active);
    EXPECT_EQ(ctl.timerEnabled, c.active);
    if (c.active) {
      EXPECT_EQ(ctl.timerInterval, c.poll);
    }
  }
}

TEST_F(SettingsFileTest, MappingLinesThatRead) {
  struct Case {
    const char* line; // the value of key 0 of the mapping section
    Rec rec;
  };
  const Case cases[] = {
      {"Joy01,Axs00,Joy02,Axs00,False,True", {1, 0, 2, 0, false, true}},
      {"Joy-01,Axs05,Joy123,Axs07,True,False", {-1, 5, 12, 7, true, false}},
      {"Joy-05,Axs01,Joy-1,Axs02,True,False", {-1, 1, -1, 2, true, false}},
      // Only joystick ids read "-0" as no selection; an axis field reads it as 0, as always.
      {"Joy02,Axs-01,Joy-01,Axs-05,True,False", {2, 0, -1, 0, true, false}},
      {"Joy7,Axs3,Joy02,Axs00,true,0", {7, 3, 2, 0, true, false}},
      {"Joy01, Axs00 ,Joy02,Axs00,False,True", {1, 0, 2, 0, false, true}},
      {"  Joy01 ,\tAxs00,Joy02,Axs00 , False , True", {1, 0, 2, 0, false, true}},
      {"Joy01,Axs00,Joy02,Axs00,False,True,", {1, 0, 2, 0, false, true}},
      {"Joy01,Axs00,Joy02,Axs00,False,True,anything,else", {1, 0, 2, 0, false, true}},
      {"\"Joy01\",Axs00,Joy02,\"Axs06\",TRUE,-1", {1, 0, 2, 6, true, true}},
      {"Xyz01,Abc02,Joy02,Axs00,0.5,false", {1, 2, 2, 0, true, false}},
      {"Joy$A,Axs00,Joy02,Axs00,0,1", {10, 0, 2, 0, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TzrvMapping fresh;
    test::FakeGeneralControls ctl;
    RelayValues d;
    WriteBytes(path, std::string("[Mapping 0]\n0=") + c.line + "\n");
    LoadSettingsFile(path, '.', fresh, ctl, d);
    ASSERT_EQ(fresh.MapCount(), 1);
    EXPECT_EQ(PersistedOf(fresh.GetMap(0)), c.rec);
  }
}

TEST_F(SettingsFileTest, KeysAreCountedOnceAndLookedUpByNumber) {
  Load("[Mapping 0]\n"
       "1=Joy03,Axs00,Joy02,Axs01,False,True\n"
       "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
       "0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  ASSERT_EQ(mapping.MapCount(), 2);
  EXPECT_EQ(mapping.GetMap(0).SourceJoy, 1);
  EXPECT_EQ(mapping.GetMap(1).SourceJoy, 3);
}

// Each failure: its message, and what the store and the window hold afterwards. The entry
// that failed is left out; every other entry and every general value is read.
TEST_F(SettingsFileTest, AnEntryThatFailsIsLeftOutAndTheRestIsRead) {
  const std::string good = "Joy01,Axs00,Joy02,Axs00,False,True";
  struct Case {
    std::string mapLines, switchLines;
    std::string message;
    int32_t records, switches; // every record read holds the good line's values
  };
  const Case cases[] = {
      // A gap in the keys: what follows it is read too.
      {"0=" + good + "\n2=" + good + "\n", "", "List index out of bounds (0)", 2, 0},
      {"1=" + good + "\n", "", "List index out of bounds (0)", 1, 0},
      {"00=" + good + "\n", "", "List index out of bounds (0)", 0, 0},
      {"0=" + good + "\nname=" + good + "\n", "", "List index out of bounds (0)", 1, 0},
      {"0=\n", "", "List index out of bounds (0)", 0, 0},
      {"0=Joy01,Axs00,Joy02,Axs00,False\n1=" + good + "\n", "", "List index out of bounds (5)", 1,
       0},
      {"0=Joy 01,Axs00,Joy02,Axs00,False,True\n", "", "'' is not a valid integer value", 0, 0},
      {"0=Joy,Axs00,Joy02,Axs00,False,True\n", "", "'' is not a valid integer value", 0, 0},
      {"0=Joyxy,Axs00,Joy02,Axs00,False,True\n", "", "'xy' is not a valid integer value", 0, 0},
      {"0=" + good + "\n1=Joy01,Axs00,Joy02,Axs00,yes,True\n", "",
       "'yes' is not a valid boolean value", 1, 0},
      {"0=Joy01,Axs00,Joy02,Axs08,False,True\n", "",
       "'Axs08' in entry 0 of [Mapping 0] is not a virtual axis (Axs00 to Axs07)", 0, 0},
      {"0=Joy01,Axs00,Joy02,Axs-1,False,True\n", "",
       "'Axs-1' in entry 0 of [Mapping 0] is not a virtual axis (Axs00 to Axs07)", 0, 0},
      {"0=" + good + "\n", "0=Joy01,Btn04,0,0,\n", "'' is not a valid integer value", 1, 0},
      {"0=" + good + "\n", "0=Joy01,Btn04\n", "List index out of bounds (2)", 1, 0},
      {"0=" + good + "\n", "0=Joy01,Btn04,0,0\n1=Joy01,Btn05,0\n",
       "The switch in entry 1 of [Switches 0] names no mapping entries", 1, 1},
      {"0=" + good + "\n", "0=Joy01,Btn04,0,1\n",
       "'1' in entry 0 of [Switches 0] is not the number of a mapping entry (0 to 0)", 1, 0},
      {"0=" + good + "\n", "0=Joy01,Btn04,0,-1\n",
       "'-1' in entry 0 of [Switches 0] is not the number of a mapping entry (0 to 0)", 1, 0},
      {"", "0=Joy01,Btn04,0,0\n",
       "'0' in entry 0 of [Switches 0] is not the number of a mapping entry (there are none)", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapLines + "|" + c.switchLines);
    TzrvMapping fresh;
    test::FakeGeneralControls ctl;
    RelayValues d;
    WriteBytes(path, "[Main]\nActive=1\nPollInterval=50\nSwitchThreshold=10\n"
                     "IndicationCounter=12\nIndicationStep=0.5\n[Mapping 0]\n" +
                         c.mapLines + "[Switches 0]\n" + c.switchLines +
                         "[Virtual Joystick]\nHatMode=1\n");
    try {
      LoadSettingsFile(path, '.', fresh, ctl, d);
      ADD_FAILURE() << "the load succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    ASSERT_EQ(fresh.MapCount(), c.records);
    ASSERT_EQ(fresh.SwitchCount(), c.switches);
    for (int32_t i = 0; i < c.records; ++i) {
      EXPECT_EQ(PersistedOf(fresh.GetMap(i)), (Rec{1, 0, 2, 0, false, true})) << i;
      EXPECT_EQ(fresh.GetMap(i).Index, i);
      // The views are sorted: the relay and a save can use the store at once.
      EXPECT_NO_THROW(fresh.GetSortedMapP(i));
    }
    for (int32_t i = 0; i < fresh.SwitchCount(); ++i)
      for (const int32_t m : fresh.GetSwitch(i).Members)
        EXPECT_TRUE(m >= 0 && m < fresh.MapCount());
    // The general values and the device's options are read all the same.
    EXPECT_EQ(ctl.pollInterval.text, "50");
    EXPECT_EQ(ctl.indicationStepText, "0.5");
    EXPECT_EQ(d.thresholdRaw, 6554);
    EXPECT_EQ(d.indicationCount, 12);
    EXPECT_EQ(d.indicationStepRaw, 328);
    EXPECT_TRUE(ctl.DeviceOptions().hatMode);
    // Only a file read whole switches the relay on.
    EXPECT_FALSE(ctl.active);
    EXPECT_EQ(ctl.toggles, 0);
  }
}

// Members name mapping entries by key: when an entry is left out, the others keep their
// switches, and a switch loses only the member whose line failed.
TEST_F(SettingsFileTest, ASwitchKeepsItsMembersWhenAnEarlierEntryIsLeftOut) {
  WriteBytes(path, "[Mapping 0]\n"
                   "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                   "1=Joy01,Axs01,Joy02,Axs01,False\n" // short: left out
                   "2=Joy01,Axs03,Joy02,Axs03,False,False\n"
                   "3=Joy01,Axs03,Joy02,Axs04,False,False\n"
                   "[Switches 0]\n"
                   "0=Joy01,Btn04,0,2,3\n"
                   "1=Joy01,Btn05,0,1,0\n");
  TzrvMapping fresh;
  test::FakeGeneralControls ctl;
  RelayValues d;
  EXPECT_THROW(LoadSettingsFile(path, '.', fresh, ctl, d), EStringListError);
  ASSERT_EQ(fresh.MapCount(), 3);
  EXPECT_EQ(fresh.GetMap(1).TargetAxis, 3);
  EXPECT_EQ(fresh.GetMap(2).TargetAxis, 4);
  ASSERT_EQ(fresh.SwitchCount(), 2);
  EXPECT_EQ(fresh.GetSwitch(0).Members, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(fresh.GetSwitch(1).Members, (std::vector<int32_t>{0})) << "entry 1 went with its line";
  EXPECT_TRUE(fresh.GetMap(1).On);
  EXPECT_FALSE(fresh.GetMap(2).On);
  EXPECT_TRUE(fresh.GetMap(0).On) << "the first member left is the one on";
}

TEST_F(SettingsFileTest, ASwitchLineReadsMinusZeroAsNoJoystickButNotAsNoButton) {
  Load("[Mapping 0]\n"
       "0=Joy-01,Axs00,Joy02,Axs00,False,False\n"
       "[Switches 0]\n"
       "0=Joy-01,Btn-01,0,0\n");
  ASSERT_EQ(mapping.SwitchCount(), 1);
  EXPECT_EQ(mapping.GetSwitch(0).SourceJoy, -1);
  EXPECT_EQ(mapping.GetSwitch(0).Button, 0);
}

TEST_F(SettingsFileTest, GroupMembershipDecidesOn) {
  Load("[Mapping 0]\n"
       "0=Joy01,Axs00,Joy02,Axs00,False,False\n"
       "1=Joy01,Axs01,Joy02,Axs01,False,True\n"
       "2=Joy01,Axs02,Joy02,Axs02,False,True\n"
       "3=Joy00,Axs02,Joy02,Axs03,False,True\n"
       "[Switches 0]\n"
       "0=Joy01,Btn04,300,0,1\n"
       "1=Joy00,Btn02,0,3,2,1\n");
  EXPECT_TRUE(mapping.GetMap(0).On);  // first member, although its line says False
  EXPECT_FALSE(mapping.GetMap(1).On); // last mentioned as a later member
  EXPECT_FALSE(mapping.GetMap(2).On); // a later member, although its line says True
  EXPECT_TRUE(mapping.GetMap(3).On);
  EXPECT_EQ(mapping.GetSwitch(0).Reserved, 44);
  EXPECT_EQ(mapping.GetSwitch(1).Members, (std::vector<int32_t>{3, 2, 1}));
  // The view is sorted by joystick: the group of joystick 0 first.
  EXPECT_EQ(mapping.GetSortedSwP(0).SourceJoy, 0);

  controls.SetIndicationStepText("0.2");
  Save();
  const std::string text = ReadBytes(path);
  EXPECT_NE(text.find("[Switches 0]\n0=Joy01,Btn04,44,0,1\n1=Joy00,Btn02,0,3,2,1\n"),
            std::string::npos)
      << text;
}

TEST_F(SettingsFileTest, SaveAndLoadKeepThePersistedFields) {
  mapping.SetMapCount(5);
  const Rec written[] = {{-1, 0, -1, 0, true, true},
                         {123, 5, 2, 7, false, true},
                         {99, 4, 0, 3, true, false},
                         {3, 2, 1, 5, false, true},
                         {3, 1, 1, 6, false, false}};
  for (int32_t i = 0; i < 5; ++i) FillRecord(mapping, i, written[i]);
  mapping.SetSwitchCount(1);
  mapping.GetSwitch(0).SourceJoy = 3;
  mapping.GetSwitch(0).Button = 31;
  mapping.GetSwitch(0).Reserved = 255;
  mapping.GetSwitch(0).Members = {4, 3};
  mapping.MapSort();
  mapping.SwSort();
  SetGeneral(false, 20, 15, 40, "0.75");
  Save();
  EXPECT_NE(ReadBytes(path).find("0=Joy-01,Axs00,Joy-01,Axs00,True,True\n1=Joy123,"),
            std::string::npos);

  TzrvMapping back;
  test::FakeGeneralControls ctl;
  RelayValues d;
  LoadSettingsFile(path, sep, back, ctl, d);
  const Rec read[] = {{-1, 0, -1, 0, true, true},
                      {12, 5, 2, 7, false, true},
                      {99, 4, 0, 3, true, false},
                      {3, 2, 1, 5, false, false},
                      {3, 1, 1, 6, false, true}};
  ASSERT_EQ(back.MapCount(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(PersistedOf(back.GetMap(i)), read[i]) << i;
  ASSERT_EQ(back.SwitchCount(), 1);
  EXPECT_EQ(back.GetSwitch(0).Button, 31);
  EXPECT_EQ(back.GetSwitch(0).Reserved, 255);
  EXPECT_EQ(back.GetSwitch(0).Members, (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(ctl.PollInterval(), 20);
  EXPECT_EQ(ctl.SwitchThreshold(), 15);
  EXPECT_EQ(ctl.IndicationCounter(), 40);
  EXPECT_EQ(ctl.indicationStepText, "0.75");
  EXPECT_EQ(d.thresholdRaw, derived.thresholdRaw);
  EXPECT_EQ(d.indicationStepRaw, derived.indicationStepRaw);
  EXPECT_FALSE(ctl.active);
}

TEST_F(SettingsFileTest, SaveReplacesTheSectionsWhole) {
  WriteBytes(path, "[Other]\nkeep=me\n[Main]\nExtra=1\nPollInterval=3\n[Mapping 0]\n"
                   "0=a\n1=b\n2=c\n7=d\n[Switches 0]\n5=x\n");
  BuildExampleStore(mapping);
  SetGeneral(true, 10, 5, 30, "0.2");
  Save();
  EXPECT_EQ(ReadBytes(path), "[Other]\nkeep=me\n[Main]\nExtra=1\nPollInterval=10\nVer=1\n"
                             "Active=1\nMappingCount=1\nActiveMapping=0\nSwitchThreshold=5\n"
                             "IndicationCounter=30\nIndicationStep=0.2\n" +
                                 std::string(ExampleFile).substr(
                                     std::string(ExampleFile).find("[Mapping 0]")));
}

// A save that fails leaves the file as it was; what it set in memory before failing stays.
TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFile) {
  enum Block { None, TempIsFolder, TargetIsFolder, TargetUnderFile };
  struct Case {
    const char* what;
    Block block;
    const char* stepText;
    bool writeFailure; // else the step text is refused
  };
  const Case cases[] = {
      {"file beside cannot be made", TempIsFolder, "0.5", true},
      {"settings path is a folder", TargetIsFolder, "0.5", true},
      {"settings path under a file", TargetUnderFile, "0.5", true},
      {"step is not a number", None, "abc", false},
      {"step in the other format", None, "0,5", false},
      {"step beyond the 64-bit range", None, "1E400", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder f;
    std::string target = f.Path("zorvan.ini");
    WriteBytes(target, ExampleFile);
    if (c.block == TempIsFolder) std::filesystem::create_directory(target + ".new");
    if (c.block == TargetIsFolder) {
      target = f.Path("folder.ini");
      std::filesystem::create_directory(target);
    }
    if (c.block == TargetUnderFile) target = f.Path("zorvan.ini") + "/zorvan.ini";

    TzrvMapping m;
    m.SetMapCount(1);
    FillRecord(m, 0, {5, 5, 5, 5, true, true});
    m.MapSort();
    m.SwSort();
    test::FakeGeneralControls ctl;
    ctl.SetSwitchThreshold(10);
    ctl.SetIndicationCounter(7);
    ctl.SetIndicationStepText(c.stepText);
    RelayValues d{1, 2, 3};
    try {
      SaveSettingsFile(target, '.', m, ctl, d);
      ADD_FAILURE() << "the save succeeded";
    } catch (const Exception& e) {
      const std::string text = e.what();
      if (c.writeFailure) {
        // The reason itself is the INI tests' business; here it must follow, on a line of its own.
        const std::string first = "Unable to write to " + target + ".\n";
        EXPECT_EQ(text.rfind(first, 0), 0u) << text;
        EXPECT_GT(text.size(), first.size()) << text;
      } else {
        EXPECT_EQ(text, "'" + std::string(c.stepText) +
                            "' is not a valid floating point value.\nField: Indication Step (%)");
      }
    }
    EXPECT_EQ(ReadBytes(f.Path("zorvan.ini")), ExampleFile);
    if (c.block == TargetIsFolder) {
      EXPECT_TRUE(std::filesystem::is_empty(target));
    }
    if (c.block != TempIsFolder) {
      EXPECT_FALSE(std::filesystem::exists(target + ".new"));
    }
    if (c.writeFailure) {
      EXPECT_EQ(d.thresholdRaw, 1); // the first write failed
      EXPECT_EQ(d.indicationCount, 2);
    } else {
      EXPECT_EQ(d.thresholdRaw, 6554);
      EXPECT_EQ(d.indicationCount, 7);
    }
    EXPECT_EQ(d.indicationStepRaw, 3);
    EXPECT_EQ(PersistedOf(m.GetMap(0)), (Rec{5, 5, 5, 5, true, true}));
  }
}

TEST_F(SettingsFileTest, FailedSaveInAReadOnlyFolder) {
  namespace fs = std::filesystem;
  const std::string dir = folder.Path("ro");
  fs::create_directory(dir);
  const std::string target = dir + "/zorvan.ini";
  WriteBytes(target, ExampleFile);
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const bool stillWritable = [&] {
    std::ofstream probe(fs::path(dir) / "probe");
    return static_cast<bool>(probe);
  }();
  if (stillWritable) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    GTEST_SKIP() << "a read-only folder does not stop this user (root) from writing";
  }
  BuildExampleStore(mapping);
  SetGeneral(false, 99, 50, 9, "3");
  try {
    SaveSettingsFile(target, '.', mapping, controls, derived);
    ADD_FAILURE() << "the save succeeded";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.what(),
              "Unable to write to " + target + ".\nPermission denied (folder " + dir + ")");
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadBytes(target), ExampleFile);
  EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "zorvan.ini");
}

TEST_F(SettingsFileTest, StoreSectionsUseTheirNumber) {
  BuildExampleStore(mapping);
  {
    TIniFile ini(path);
    SaveToIni(mapping, ini, 3);
    ini.UpdateFile();
  }
  const std::string text = ReadBytes(path);
  EXPECT_EQ(text.rfind("[Mapping 3]\n0=Joy01,Axs00,", 0), 0u) << text;
  EXPECT_NE(text.find("[Switches 3]\n0=Joy01,Btn04,0,2,3\n"), std::string::npos);

  TzrvMapping back;
  TIniFile ini(path);
  LoadFromIni(back, ini, 3);
  EXPECT_EQ(back.MapCount(), 4);
  TzrvMapping none;
  LoadFromIni(none, ini, 0);
  EXPECT_EQ(none.MapCount(), 0);
  EXPECT_EQ(none.SwitchCount(), 0);
}

// ---- Button map and the virtual joystick's own section ----

TEST_F(SettingsFileTest, ButtonMapAndDeviceOptionsRoundTripByteForByte) {
  // As a save writes it: the new sections follow the store's. A loaded group's first member is
  // on, so that is how the store saves again.
  std::string example = ExampleFile;
  const std::string off = "2=Joy01,Axs03,Joy02,Axs03,False,False\n";
  example.replace(example.find(off), off.size(), "2=Joy01,Axs03,Joy02,Axs03,False,True\n");
  const std::string file = example +
                           "[Buttons 0]\n"
                           "0=Joy01,Btn03\n"
                           "5=Joy00,Btn31\n"
                           "12=Joy00,Pov00,Up\n"
                           "13=Joy00,Pov00,Right\n"
                           "14=Joy02,Pov00,Down\n"
                           "15=Joy00,Pov00,Left\n"
                           "[Virtual Joystick]\n"
                           "HatMode=1\n"
                           "Axes=Axs00,Axs01,Axs02,Axs06\n";
  Load(file);
  const auto& b = mapping.Buttons();
  EXPECT_EQ(b[0], (TzrvButtonRec{TButtonSource::Button, 1, 3}));
  EXPECT_EQ(b[5], (TzrvButtonRec{TButtonSource::Button, 0, 31}));
  EXPECT_EQ(b[12], (TzrvButtonRec{TButtonSource::Hat, 0, 0, THatDirection::Up}));
  EXPECT_EQ(b[13], (TzrvButtonRec{TButtonSource::Hat, 0, 0, THatDirection::Right}));
  EXPECT_EQ(b[14], (TzrvButtonRec{TButtonSource::Hat, 2, 0, THatDirection::Down}));
  EXPECT_EQ(b[15], (TzrvButtonRec{TButtonSource::Hat, 0, 0, THatDirection::Left}));
  for (const int unmapped : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11})
    EXPECT_EQ(b[static_cast<size_t>(unmapped)].Source, TButtonSource::None) << unmapped;
  EXPECT_EQ(controls.deviceOptions, (VirtualJoyOptions{.hatMode = true, .axes = 0x47}));
  // The example's store is otherwise read as without the new sections.
  EXPECT_EQ(mapping.MapCount(), 4);
  EXPECT_EQ(mapping.SwitchCount(), 1);

  Save();
  EXPECT_EQ(ReadBytes(path), file);

  // Unmapping everything and going back to the default options gives the plain example.
  mapping.Buttons() = {};
  controls.deviceOptions = {};
  Save();
  EXPECT_EQ(ReadBytes(path), example);
}

TEST_F(SettingsFileTest, ExampleLoadsAndSavesUnchanged) {
  Load(ExampleFile);
  for (const TzrvButtonRec& rec : mapping.Buttons()) EXPECT_EQ(rec.Source, TButtonSource::None);
  EXPECT_TRUE(controls.deviceOptions.IsDefault());
  // What the window does on Save: the store rebuilt from its rows.
  BuildExampleStore(mapping);
  Save();
  EXPECT_EQ(ReadBytes(path), ExampleFile);
}

TEST_F(SettingsFileTest, DeviceOptionsKeepXAndYAndReadCaseInsensitively) {
  const struct {
    const char* section;
    VirtualJoyOptions options;
    const char* saved; // the section as saved again, "" for none
  } cases[] = {
      {"", {}, ""},
      {"[virtual joystick]\nhatmode=1\n", {.hatMode = true}, "HatMode=1\nAxes=Axs00,Axs01,Axs02,Axs03,Axs04,Axs05,Axs06,Axs07\n"},
      {"[Virtual Joystick]\nAxes=\n", {.axes = 0}, "HatMode=0\nAxes=Axs00,Axs01\n"},
      {"[Virtual Joystick]\naxes=axs07, AXS02\n", {.axes = 0x84}, "HatMode=0\nAxes=Axs00,Axs01,Axs02,Axs07\n"},
      {"[Virtual Joystick]\nHatMode=0\nAxes=Axs00,Axs01,Axs02,Axs03,Axs04,Axs05,Axs06,Axs07\n", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    Load(std::string("[Main]\n") + c.section);
    EXPECT_EQ(controls.deviceOptions, c.options);
    Save();
    const std::string text = ReadBytes(path);
    const size_t at = text.find("[Virtual Joystick]\n");
    if (*c.saved == 0) {
      EXPECT_EQ(at, std::string::npos) << text;
    } else {
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_EQ(text.substr(at + 19), c.saved);
    }
  }
}

// The shape the virtual joystick is made in at start, before the file is loaded: what the load
// will give, so that the device is not made again.
TEST_F(SettingsFileTest, TheDeviceShapeAtStartIsWhatTheLoadGives) {
  const struct {
    const char* file; // nullptr: no file
    VirtualJoyOptions shape;
  } cases[] = {
      {nullptr, {}},
      {"[Main]\nActive=1\n", {}},
      {"[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01,Axs02\n", {true, 0x07}},
      {"[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs09\n", {true, VirtualJoyOptions::kAllAxes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
    std::filesystem::remove(path);
    if (c.file != nullptr) WriteBytes(path, c.file);
    EXPECT_EQ(DeviceOptionsOf(path), c.shape);
    TzrvMapping fresh;
    test::FakeGeneralControls ctl;
    RelayValues d;
    try {
      LoadSettingsFile(path, '.', fresh, ctl, d);
    } catch (const Exception&) {
    }
    EXPECT_EQ(ctl.DeviceOptions(), c.shape) << "the load gives the same";
  }
}

// The Windows output and the vJoy device: read and written back only where the file has them.
TEST_F(SettingsFileTest, OutputAndDeviceKeysRoundTrip) {
  const std::string example = ExampleFile;
  const struct {
    const char* section; // appended to the example
    std::optional<VirtualJoyOutput> output;
    std::optional<uint8_t> device;
    const char* saved; // the section as saved again
  } cases[] = {
      {"", std::nullopt, std::nullopt, ""},
      {"[Virtual Joystick]\nOutput=vJoy\n", VirtualJoyOutput::VJoy, std::nullopt,
       "[Virtual Joystick]\nOutput=vJoy\n"},
      {"[Virtual Joystick]\nOutput=PPJoy\nDevice=16\n", VirtualJoyOutput::PPJoy, 16,
       "[Virtual Joystick]\nOutput=PPJoy\nDevice=16\n"},
      {"[Virtual Joystick]\nDevice=1\n", std::nullopt, 1, "[Virtual Joystick]\nDevice=1\n"},
      {"[virtual joystick]\noutput=VJOY\ndevice= 3\n", VirtualJoyOutput::VJoy, 3,
       "[Virtual Joystick]\nOutput=vJoy\nDevice=3\n"},
      {"[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nOutput=vJoy\nDevice=2\n", VirtualJoyOutput::VJoy, 2,
       "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nOutput=vJoy\nDevice=2\n"},
      {"[Virtual Joystick]\nHatMode=0\nOutput=PPJoy\n", VirtualJoyOutput::PPJoy, std::nullopt,
       "[Virtual Joystick]\nOutput=PPJoy\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    controls = test::FakeGeneralControls{}; // a load toggles the relay on
    Load(example + c.section);
    EXPECT_EQ(controls.deviceOptions.output, c.output);
    EXPECT_EQ(controls.deviceOptions.vjoyDevice, c.device);
    EXPECT_EQ(DeviceOptionsOf(path), controls.deviceOptions) << "the shape the device is made in";
    BuildExampleStore(mapping);
    Save();
    EXPECT_EQ(ReadBytes(path), example + c.saved);
  }
}

// Hiding the sticks: written only when on, so that a file without it is saved as it was.
TEST_F(SettingsFileTest, HideSticksIsReadAndWrittenOnlyWhenOn) {
  const std::string example = ExampleFile;
  const struct {
    const char* section; // appended to the example
    bool on;
    const char* saved; // the section as saved again
  } cases[] = {
      {"", false, ""},
      {"[Virtual Joystick]\nHideSticks=1\n", true, "[Virtual Joystick]\nHideSticks=1\n"},
      {"[Virtual Joystick]\nHideSticks=0\n", false, ""},
      {"[virtual joystick]\nhidesticks=1\nOutput=vJoy\n", true, "[Virtual Joystick]\nOutput=vJoy\nHideSticks=1\n"},
      {"[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nDevice=2\nHideSticks=1\n", true,
       "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nDevice=2\nHideSticks=1\n"},
      {"[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\n", false, "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    controls = test::FakeGeneralControls{};
    Load(example + c.section);
    EXPECT_EQ(controls.deviceOptions.hideSticks, c.on);
    EXPECT_EQ(DeviceOptionsOf(path).hideSticks, c.on);
    BuildExampleStore(mapping);
    Save();
    EXPECT_EQ(ReadBytes(path), example + c.saved);
  }
  // Switched on by the window in a file that never had it, and off again.
  controls = test::FakeGeneralControls{};
  Load(example);
  BuildExampleStore(mapping);
  controls.deviceOptions.hideSticks = true;
  Save();
  EXPECT_EQ(ReadBytes(path), example + "[Virtual Joystick]\nHideSticks=1\n");
  controls.deviceOptions.hideSticks = false;
  Save();
  EXPECT_EQ(ReadBytes(path), example);
}

TEST_F(SettingsFileTest, OutputAndDeviceAreWrittenWhenSetAndKeptByOptionsWithoutThem) {
  const std::string example = ExampleFile;
  Load(example);
  BuildExampleStore(mapping);
  controls.deviceOptions = {.output = VirtualJoyOutput::VJoy, .vjoyDevice = 7};
  Save();
  EXPECT_EQ(ReadBytes(path), example + "[Virtual Joystick]\nOutput=vJoy\nDevice=7\n");
  // The window's button page makes its options from its own boxes, without these two.
  controls.deviceOptions = {.hatMode = true, .axes = 0x03};
  Save();
  EXPECT_EQ(ReadBytes(path), example + "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01\nOutput=vJoy\nDevice=7\n");
  controls.deviceOptions = {.output = VirtualJoyOutput::PPJoy};
  Save();
  EXPECT_EQ(ReadBytes(path), example + "[Virtual Joystick]\nOutput=PPJoy\nDevice=7\n");
}

TEST_F(SettingsFileTest, BadOutputOrDeviceIsNamedAndTheOtherKeysStillCount) {
  const struct {
    const char* section;
    const char* message;
    const char* key;
    VirtualJoyOptions kept;
  } cases[] = {
      {"Output=DirectX\nDevice=2\nHatMode=1\n",
       "'DirectX' in key Output of [Virtual Joystick] is not a virtual joystick output (vJoy or PPJoy)", "Output",
       {.hatMode = true, .vjoyDevice = 2}},
      {"Output=\n", "'' in key Output of [Virtual Joystick] is not a virtual joystick output (vJoy or PPJoy)",
       "Output", {}},
      {"Output=vJoy\nDevice=0\n", "'0' in key Device of [Virtual Joystick] is not a vJoy device (1 to 16)",
       "Device", {.output = VirtualJoyOutput::VJoy}},
      {"Output=vJoy\nDevice=17\nAxes=Axs00,Axs01,Axs02\n",
       "'17' in key Device of [Virtual Joystick] is not a vJoy device (1 to 16)", "Device",
       {.axes = 0x07, .output = VirtualJoyOutput::VJoy}},
      {"Device=two\n", "'two' in key Device of [Virtual Joystick] is not a vJoy device (1 to 16)", "Device", {}},
      {"Axes=Axs08\nOutput=Both\n",
       "'Axs08' in key Axes of [Virtual Joystick] is not a virtual axis (Axs00 to Axs07)", "Axes", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    WriteBytes(path, std::string("[Main]\nActive=1\n[Virtual Joystick]\n") + c.section);
    TzrvMapping fresh;
    test::FakeGeneralControls ctl;
    RelayValues d;
    SettingsPlace place{"stale", "stale"};
    try {
      LoadSettingsFile(path, '.', fresh, ctl, d, &place);
      ADD_FAILURE() << "the load succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
    }
    EXPECT_EQ(place.section, "Virtual Joystick");
    EXPECT_EQ(place.key, c.key);
    EXPECT_EQ(ctl.DeviceOptions(), c.kept);
    EXPECT_EQ(DeviceOptionsOf(path), c.kept);
    EXPECT_FALSE(ctl.active);
  }
}

TEST_F(SettingsFileTest, BadButtonMapLinesAreNamedAndLeftOut) {
  const struct {
    std::string lines;
    std::string message;
  } cases[] = {
      {"16=Joy00,Btn00\n", "'16' in [Buttons 0] is not a virtual button (0 to 15)"},
      {"-1=Joy00,Btn00\n", "'-1' in [Buttons 0] is not a virtual button (0 to 15)"},
      {"fire=Joy00,Btn00\n", "'fire' in [Buttons 0] is not a virtual button (0 to 15)"},
      {"3=Joy00,Btn32\n", "'Btn32' in entry 3 of [Buttons 0] is not a joystick button (Btn00 to Btn31)"},
      {"3=Joy00,Btn-1\n", "'Btn-1' in entry 3 of [Buttons 0] is not a joystick button (Btn00 to Btn31)"},
      {"3=Joy00,Axs01\n", "'Axs01' in entry 3 of [Buttons 0] is neither a button (Btn00 to Btn31) nor a hat (Pov00)"},
      {"12=Joy00,Pov01,Up\n", "'Pov01' in entry 12 of [Buttons 0] is not a hat of the joystick (Pov00)"},
      {"12=Joy00,Pov00,Upward\n", "'Upward' in entry 12 of [Buttons 0] is not a hat direction (Up, Right, Down or Left)"},
      {"12=Joy00,Pov00\n", "List index out of bounds (2)"},
      {"3=Joy00\n", "List index out of bounds (1)"},
      {"3=Joyxy,Btn01\n", "'xy' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TzrvMapping fresh;
    fresh.Buttons()[0] = {TButtonSource::Button, 4, 4};
    test::FakeGeneralControls ctl;
    RelayValues d;
    WriteBytes(path, "[Main]\nActive=1\n[Buttons 0]\n0=Joy01,Btn01\n" + c.lines);
    try {
      LoadSettingsFile(path, '.', fresh, ctl, d);
      ADD_FAILURE() << "the load succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // The bad line alone is left out.
    EXPECT_EQ(fresh.Buttons()[0], (TzrvButtonRec{TButtonSource::Button, 1, 1}));
    for (size_t b = 1; b < fresh.Buttons().size(); ++b)
      EXPECT_EQ(fresh.Buttons()[b].Source, TButtonSource::None) << b;
    EXPECT_FALSE(ctl.active);
  }
  EXPECT_EQ(LoadError("[Virtual Joystick]\nAxes=Axs00,Axs08\n"),
            "'Axs08' in key Axes of [Virtual Joystick] is not a virtual axis (Axs00 to Axs07)");
  EXPECT_EQ(LoadError("[Virtual Joystick]\nHatMode=1\nAxes=X\n"),
            "'X' in key Axes of [Virtual Joystick] is not a virtual axis (Axs00 to Axs07)");
  EXPECT_FALSE(controls.active);
  EXPECT_TRUE(controls.DeviceOptions().hatMode) << "the key beside the bad one still counts";
}

// ---- The joysticks' section ----

TEST_F(SettingsFileTest, WithNoJoystickKnownTheSavesAreByteForByteAsBefore) {
  BuildExampleStore(mapping);
  SetGeneral(true, 10, 5, 30, "0.2");
  const JoyTable none;
  const std::string withoutSection = std::string(ExampleFile);
  for (const std::string& before : {std::string(), withoutSection,
                                    withoutSection + "[Joysticks]\n0=ab,,Sold Stick\n"}) {
    WriteBytes(path, before);
    SaveSettingsFile(path, sep, mapping, controls, derived, &none);
    EXPECT_EQ(ReadBytes(path), ExampleFile) << "before:\n" << before;
  }
}

TEST_F(SettingsFileTest, JoysticksAreSavedLastAndReadBack) {
  BuildExampleStore(mapping);
  SetGeneral(true, 10, 5, 30, "0.2");
  const JoyTable table = {
      {1, {"030000006d04000015c2000010010000", "serial:L-1", "Stick, left"}},
      {3, {"030000006d04000015c2000010010000", "path:usb-0000:00:14.0-2/input0", "Stick"}}};
  SaveSettingsFile(path, sep, mapping, controls, derived, &table);
  EXPECT_EQ(ReadBytes(path),
            std::string(ExampleFile) +
                "[Joysticks]\n"
                "1=030000006d04000015c2000010010000,serial:L-1,Stick, left\n"
                "3=030000006d04000015c2000010010000,path:usb-0000:00:14.0-2/input0,Stick\n");
  EXPECT_EQ(ReadJoystickTable(path), table);

  // A reader that knows nothing of the section loads the rest as before.
  TzrvMapping plain;
  test::FakeGeneralControls plainControls;
  RelayValues plainDerived;
  LoadSettingsFile(path, sep, plain, plainControls, plainDerived);
  EXPECT_EQ(plain.MapCount(), 4);
  EXPECT_EQ(plainControls.PollInterval(), 10);

  // A save that is not given the table keeps the section; one given another replaces it.
  SaveSettingsFile(path, sep, mapping, controls, derived);
  EXPECT_EQ(ReadJoystickTable(path), table);
  const JoyTable one = {table[1]};
  SaveSettingsFile(path, sep, mapping, controls, derived, &one);
  EXPECT_EQ(ReadJoystickTable(path), one);
}

TEST_F(SettingsFileTest, HandEditedJoystickLinesThatAreNoEntryArePassedOver) {
  WriteBytes(path, "[Joysticks]\n"
                   "x=ab,,Pad\n"
                   "-1=ab,,Pad\n"
                   "+2=ab,,Pad\n"
                   "2x=ab,,Pad\n"
                   "99999999999=ab,,Pad\n"
                   "5=no commas\n"
                   "6=,,no device\n"
                   "7=ab,%zz,bad escape\n"
                   " 8 = ab,,Eight \n"
                   "8=cd,,Repeated\n"
                   "15=ab,,Fifteen\n");
  const JoyTable expected = {{8, {"ab", "", "Eight"}}, {15, {"ab", "", "Fifteen"}}};
  EXPECT_EQ(ReadJoystickTable(path), expected);
  EXPECT_TRUE(ReadJoystickTable(folder.Path("missing.ini")).empty());
}

} // namespace
} // namespace zorvan
