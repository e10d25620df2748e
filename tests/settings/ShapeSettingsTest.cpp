#include "Exception.h"
#include "ExampleSettings.h"
#include "FakeGeneralControls.h"
#include "Profiles.h"
#include "SavedAsShown.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvan {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class ShapeSettingsTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  const std::string path = folder.Path("zorvan.ini");
  TzrvMapping live;
  ProfileSet set;
  test::FakeGeneralControls controls;
  RelayValues derived;
  SettingsPlace place;

  void Load(const std::string& text) {
    WriteBytes(path, text);
    LoadSettingsFile(path, '.', live, controls, derived, &place, &set);
  }
  // The load's message, or "" when it went through.
  std::string LoadError(const std::string& text) {
    try {
      Load(text);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  // As the window saves: the profile in use rebuilt from the rows it shows.
  void Save() {
    TzrvMapping written;
    test::SavedAsShown(live, written);
    SaveSettingsFile(path, '.', written, controls, derived, nullptr, &set);
  }
};

const std::string kMain = "[Main]\nVer=1\nActive=0\nMappingCount=2\nActiveMapping=0\nPollInterval=5\n"
                          "SwitchThreshold=5\nIndicationCounter=30\nIndicationStep=0.2\n";

TEST_F(ShapeSettingsTest, ShapesOfEveryProfileRoundTripByteForByte) {
  const std::string text =
      kMain +
      "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n1=Joy01,Axs01,Joy02,Axs01,True,True\n"
      "[Shapes 0]\n"
      "0=Merge,Bidirectional,Joy03,Axs02,True,Dead,0,2.5,2.5,0,Expo,-0.35\n"
      "1=Points,Symmetric,60:70,80:75,100:100\n"
      "[Profile 0]\nName=Flight\n"
      "[Mapping 1]\n0=Joy00,Axs05,Joy02,Axs06,False,True\n"
      "[Shapes 1]\n6=Dead,10,0,0,0.5,Points,0:5,50:50,100:95.5\n"
      "[Profile 1]\nName=Drive\n";
  Load(text);
  ASSERT_TRUE(live.Shape(0));
  const TAxisShape& merged = *live.Shape(0);
  EXPECT_EQ(merged.Second, (TSecondSource{3, 2, true, TMergeOp::Bidirectional}));
  EXPECT_EQ(merged.Dead, (TDeadzones{0, 25, 25, 0}));
  EXPECT_EQ(merged.Curve, TCurveKind::Expo);
  EXPECT_EQ(merged.Expo, -350);
  ASSERT_TRUE(live.Shape(1));
  EXPECT_TRUE(live.Shape(1)->Symmetric);
  EXPECT_EQ(live.Shape(1)->Points, (std::vector<TCurvePoint>{{600, 700}, {800, 750}, {1000, 1000}}));
  for (const int32_t plain : {2, 3, 4, 5, 6, 7}) EXPECT_FALSE(live.Shape(plain)) << plain;
  ASSERT_NE(live.CompiledShapeOf(0), nullptr) << "the loaded store runs its shapes";
  EXPECT_TRUE(live.CompiledShapeOf(0)->merged);

  // Another profile keeps its shapes in its rows.
  const auto& drive = set.profiles[1].rows.rows[6].shape;
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->Dead, (TDeadzones{100, 0, 0, 5}));
  EXPECT_EQ(drive->Points.back(), (TCurvePoint{1000, 955}));

  Save();
  EXPECT_EQ(ReadBytes(path), text);
}

TEST_F(ShapeSettingsTest, WithoutShapesAFileIsWhatItWas) {
  Load(test::kExampleSettingsFile);
  for (int32_t slot = 0; slot < TzrvMapping::kShapedAxes; ++slot) EXPECT_FALSE(live.Shape(slot));
  Save();
  EXPECT_EQ(ReadBytes(path), test::kExampleSettingsFile);

  // A shape that does nothing, or one on a row without a source axis, writes nothing either.
  controls = test::FakeGeneralControls{};
  Load(std::string(test::kExampleSettingsFile) + "[Shapes 0]\n0=Dead,0,0,0,0\n7=Expo,0.5\n");
  Save();
  EXPECT_EQ(ReadBytes(path), test::kExampleSettingsFile);
}

TEST_F(ShapeSettingsTest, ABadShapeLineIsNamedAndLeftOutAlone) {
  const struct {
    std::string line;
    std::string key;
    std::string message;
  } cases[] = {
      {"8=Expo,0.5", "8", "'8' in [Shapes 0] is not an axis row (0 to 7)"},
      {"03=Expo,0.5", "03", "'03' in [Shapes 0] is not an axis row (0 to 7)"},
      {"x=Expo,0.5", "x", "'x' in [Shapes 0] is not an axis row (0 to 7)"},
      {"3=", "3", "The shape in entry 3 of [Shapes 0] is empty"},
      {"3=Curve,1", "3", "'Curve' in entry 3 of [Shapes 0] is none of Merge, Dead, Expo and Points"},
      {"3=Expo", "3", "'Expo' in entry 3 of [Shapes 0] lacks its value"},
      {"3=Expo,1.5", "3", "'1.5' in entry 3 of [Shapes 0] is not an expo (-1 to 1, three decimals at most)"},
      {"3=Expo,0.1234", "3", "'0.1234' in entry 3 of [Shapes 0] is not an expo (-1 to 1, three decimals at most)"},
      {"3=Expo,0.5,Points,0:0,100:100", "3", "'Points' in entry 3 of [Shapes 0] repeats a part the shape already has"},
      {"3=Dead,0,5,5", "3", "'Dead' in entry 3 of [Shapes 0] lacks its high deadzone"},
      {"3=Dead,0,5,5,51", "3", "'51' in entry 3 of [Shapes 0] is not a deadzone (0 to 50 percent, one decimal at most)"},
      {"3=Dead,0,5,5,2.55", "3", "'2.55' in entry 3 of [Shapes 0] is not a deadzone (0 to 50 percent, one decimal at most)"},
      {"3=Dead,-1,0,0,0", "3", "'-1' in entry 3 of [Shapes 0] is not a deadzone (0 to 50 percent, one decimal at most)"},
      {"3=Dead,30,20,0,0", "3", "'20' in entry 3 of [Shapes 0] leaves nothing of the lower half with the low deadzone '30' (together below 50 percent)"},
      {"3=Dead,0,0,25,25", "3", "'25' in entry 3 of [Shapes 0] leaves nothing of the upper half with the centre-high deadzone '25' (together below 50 percent)"},
      {"3=Merge,Product,Joy01,Axs00,False", "3", "'Product' in entry 3 of [Shapes 0] is no merge (Average, Minimum, Maximum, Sum or Bidirectional)"},
      {"3=Merge,Sum,Joy01,Axs06,False", "3", "'Axs06' in entry 3 of [Shapes 0] is not a joystick axis (Axs00 to Axs05)"},
      {"3=Merge,Sum,Joy01,Axs00", "3", "'Merge' in entry 3 of [Shapes 0] lacks its second source's invert flag"},
      {"3=Merge,Sum,Joyxy,Axs00,False", "3", "'xy' is not a valid integer value"},
      {"3=Merge,Sum,Joy01,Axs00,Maybe", "3", "'Maybe' is not a valid boolean value"},
      {"3=Points,0:0", "3", "'Points' in entry 3 of [Shapes 0] has fewer than 2 points"},
      {"3=Points,Symmetric", "3", "'Points' in entry 3 of [Shapes 0] has no point (a symmetric curve needs 1)"},
      {"3=Points,0:0,50:50,40:60", "3", "'40:60' in entry 3 of [Shapes 0] is not right of the point before it"},
      {"3=Points,Symmetric,40:60", "3", "'40:60' in entry 3 of [Shapes 0] is not right of the centre, as a symmetric curve's points are"},
      {"3=Points,0:0,100:101", "3", "'100:101' in entry 3 of [Shapes 0] is not a curve point (x:y, each 0 to 100 percent, one decimal at most)"},
      {"3=Points,0:0,:5", "3", "':5' in entry 3 of [Shapes 0] is not a curve point (x:y, each 0 to 100 percent, one decimal at most)"},
      {"3=Points,0:0,1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:13,14:14,15:15,16:16",
       "3", "'16:16' in entry 3 of [Shapes 0] is a curve point past the 16th"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TAxisShape before;
    before.Curve = TCurveKind::Expo;
    before.Expo = 100;
    live.SetShape(3, before); // a load replaces it
    place = {};
    const std::string message =
        LoadError("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                  "1=Joy01,Axs01,Joy02,Axs03,False,True\n"
                  "[Shapes 0]\n0=Expo,0.25\n" + c.line + "\n");
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(place.section, "Shapes 0");
    EXPECT_EQ(place.key, c.key);
    // Everything else is read: the records and the good line.
    EXPECT_EQ(live.MapCount(), 2);
    ASSERT_TRUE(live.Shape(0));
    EXPECT_EQ(live.Shape(0)->Expo, 250);
    EXPECT_FALSE(live.Shape(3));
    EXPECT_FALSE(controls.active);
  }
}

TEST_F(ShapeSettingsTest, PartsReadInAnyOrderAndCaseAndWriteInTheirOwn) {
  const std::string main = "[Main]\nVer=1\nActive=0\nMappingCount=1\nActiveMapping=0\nPollInterval=5\n"
                           "SwitchThreshold=5\nIndicationCounter=30\nIndicationStep=0.2\n";
  const std::string mapping = "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n";
  Load(main + mapping + "[Shapes 0]\n0=expo, 1 ,DEAD,0,0,0,49.9,merge,sum,Joy-01,Axs05,1\n");
  ASSERT_TRUE(live.Shape(0));
  EXPECT_EQ(live.Shape(0)->Second, (TSecondSource{-1, 5, true, TMergeOp::Sum}));
  EXPECT_EQ(live.Shape(0)->Dead, (TDeadzones{0, 0, 0, 499}));
  EXPECT_EQ(live.Shape(0)->Expo, 1000);
  Save();
  EXPECT_EQ(ReadBytes(path),
            main + mapping + "[Shapes 0]\n0=Merge,Sum,Joy-01,Axs05,True,Dead,0,0,0,49.9,Expo,1\n");
}

} // namespace
} // namespace zorvan
