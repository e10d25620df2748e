// Start-up after a settings file that failed to load goes on as after a good one: the lists,
// the shown joystick and the ticks start with the relay off, and the window is marked unsaved
// so that closing asks and the first Save repairs the file (keeping the old one as .bak).
#include "FakeJoystickService.h"
#include "FakeView.h"
#include "MainForm.h"
#include "RecordingChannel.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>

namespace zorvan::test {
namespace {

// A good file: the relay on, a poll of 7 ms, two profiles, rows, a switch, buttons and the
// device's settings.
const std::string kGood = "[Main]\nVer=1\nActive=1\nMappingCount=2\nActiveMapping=0\n"
                          "PollInterval=7\nSwitchThreshold=9\nIndicationCounter=12\n"
                          "IndicationStep=0.5\n"
                          "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                          "1=Joy01,Axs03,Joy02,Axs03,True,False\n"
                          "2=Joy01,Axs03,Joy02,Axs04,False,False\n"
                          "[Switches 0]\n0=Joy01,Btn04,0,1,2\n"
                          "[Buttons 0]\n0=Joy01,Btn01\n12=Joy00,Pov00,Up\n"
                          "[Profile 1]\nName=Drive\n"
                          "[Mapping 1]\n0=Joy01,Axs02,Joy02,Axs00,False,True\n"
                          "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01,Axs02\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

struct FailedLoad {
  const char* kind;
  std::string file;
  const char* names; // in the box
};
void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.kind; }

class StartAfterAFailedLoad : public ::testing::Test {
protected:
  StartAfterAFailedLoad() : platform{joys, channel, folder.Path("zorvan"), '.'} {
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

  std::string SettingsPath() const { return folder.Path("zorvan.ini"); }

  void Open() {
    form = std::make_unique<MainForm>(platform, view, boxes);
    form->Open();
  }

  // What the next display frame shows of the status area's X axis, if anything.
  std::optional<int32_t> ShownX() {
    std::optional<int32_t> x;
    form->Held().TakeFrame(
        [&](int axis, const HeldDisplay::AxisReading& reading) {
          if (axis == 0) x = reading.label;
        },
        [](int, bool) {});
    return x;
  }

  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  FakeView view;
  RecordingBoxes boxes;
  std::unique_ptr<MainForm> form;
};

class StartAfterEachFailedLoad : public StartAfterAFailedLoad,
                                 public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(StartAfterEachFailedLoad, StartUpReachesTheTicksAndTheUnsavedMark) {
  const FailedLoad& c = GetParam();
  WriteBytes(SettingsPath(), c.file);
  Open();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_TRUE(boxes.errors[0].blocking);
  EXPECT_NE(boxes.errors[0].text.find(c.names), std::string::npos) << boxes.errors[0].text;
  EXPECT_NE(boxes.errors[0].text.find("Settings file " + SettingsPath()), std::string::npos)
      << boxes.errors[0].text;

  // The lists, the target, the shown joystick and the ticks, as after a good load.
  ASSERT_EQ(view.items.size(), 16u);
  EXPECT_EQ(view.items[1], "ID 1 - On: Pad 1");
  EXPECT_EQ(view.target, 2);
  EXPECT_EQ(view.shownJoystick, 0);
  EXPECT_TRUE(view.figuresShown);
  EXPECT_EQ(view.figures.manufacturer, 100u);
  EXPECT_TRUE(view.ticking);
  EXPECT_EQ(view.tickInterval, 7) << "the file's poll interval";
  EXPECT_EQ(view.rows[0].sourceJoy, 1) << "what could be read is shown";
  EXPECT_EQ(view.general.indicationStep, "0.5");

  // The relay stays off although the file says on.
  EXPECT_FALSE(form->RelayOn());
  EXPECT_FALSE(view.relayOn);

  // The live status follows the stick from the first tick.
  joys.joys[0].pos.x = 12345;
  form->Tick();
  EXPECT_EQ(ShownX(), 12345);
  joys.joys[0].pos.x = 23456;
  form->Tick();
  EXPECT_EQ(ShownX(), 23456);

  // The window differs from the file: marked, and closing asks.
  EXPECT_TRUE(view.unsaved);
  EXPECT_TRUE(form->HasUnsavedChanges());
  view.unsavedAnswer = UnsavedAnswer::Cancel;
  EXPECT_FALSE(form->MayClose());
  EXPECT_EQ(view.unsavedQuestions, 1);

  // Saving from the question repairs the file and keeps the old one beside it.
  view.unsavedAnswer = UnsavedAnswer::Save;
  EXPECT_TRUE(form->MayClose());
  EXPECT_EQ(view.unsavedQuestions, 2);
  EXPECT_EQ(ReadBytes(SettingsPath() + ".bak"), c.file);
  ASSERT_EQ(boxes.notices.size(), 1u);
  EXPECT_NE(boxes.notices[0].find(".bak"), std::string::npos);
  EXPECT_FALSE(view.unsaved);
  EXPECT_TRUE(form->MayClose());
  EXPECT_EQ(view.unsavedQuestions, 2) << "saved: no question";

  // The repaired file loads without a box.
  boxes.errors.clear();
  view = FakeView{};
  Open();
  EXPECT_TRUE(boxes.errors.empty()) << boxes.errors[0].text;
  EXPECT_FALSE(view.unsaved);
  EXPECT_TRUE(view.ticking);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, StartAfterEachFailedLoad,
    ::testing::Values(
        FailedLoad{"AShortMappingLine",
                   Replaced(kGood, "1=Joy01,Axs03,Joy02,Axs03,True,False", "1=Joy01,Axs03,Joy02,Axs03,True"),
                   "section [Mapping 0], key 1"},
        FailedLoad{"ABadMappingValue", Replaced(kGood, "1=Joy01,Axs03,", "1=Joy01,AxsXY,"),
                   "section [Mapping 0], key 1"},
        FailedLoad{"ABadSwitchMember", Replaced(kGood, "0=Joy01,Btn04,0,1,2", "0=Joy01,Btn04,0,1,9"),
                   "[Switches 0]"},
        FailedLoad{"ABadButtonLine", Replaced(kGood, "12=Joy00,Pov00,Up", "12=Joy00,Pov00,Up\n13=Joy00,Btn40"),
                   "[Buttons 0]"},
        FailedLoad{"ABadDeviceKey", Replaced(kGood, "Axes=Axs00,Axs01,Axs02", "Axes=Axs00,Axs01,Axs09"),
                   "section [Virtual Joystick], key Axes"},
        FailedLoad{"AMappingCountBeyondTheSections", Replaced(kGood, "MappingCount=2", "MappingCount=1000"),
                   "key MappingCount"},
        FailedLoad{"AnActiveMappingOutOfRange", Replaced(kGood, "ActiveMapping=0", "ActiveMapping=5"),
                   "key ActiveMapping"},
        FailedLoad{"ABadMappingCountAndABadMappingLine",
                   Replaced(Replaced(kGood, "MappingCount=2", "MappingCount=1000"), "1=Joy01,Axs03,",
                            "1=Joy01,AxsXY,"),
                   "Settings file"}),
    [](const ::testing::TestParamInfo<FailedLoad>& param) { return param.param.kind; });

// A settings file that cannot even be located: the box says so, the window still shows the
// sticks live, and as nothing was read there is nothing to repair (no unsaved mark).
TEST_F(StartAfterAFailedLoad, AFileThatCannotBeLocatedStillStartsTheTicks) {
  platform.executablePath.clear();
  Open();
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_NE(boxes.errors[0].text.find("cannot find its own executable"), std::string::npos)
      << boxes.errors[0].text;
  ASSERT_EQ(view.items.size(), 16u);
  EXPECT_EQ(view.shownJoystick, 0);
  EXPECT_TRUE(view.ticking);
  EXPECT_FALSE(form->RelayOn());
  joys.joys[0].pos.x = 4321;
  form->Tick();
  EXPECT_EQ(ShownX(), 4321);
  EXPECT_FALSE(view.unsaved);
  EXPECT_TRUE(form->MayClose());
  EXPECT_EQ(view.unsavedQuestions, 0);
}

} // namespace
} // namespace zorvan::test
