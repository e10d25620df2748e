// The window with the relay on its own thread, as the program runs it: the window's commands
// and saves meet the engine's passes, and the sticks change only inside one of its readings.
#include "ExampleSettings.h"
#include "WindowFixture.h"

#include "TfmShapes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

namespace zorvan::test {
namespace {

class RunningEngineTest : public WindowFixture {
protected:
  void TearDown() override { window.reset(); }
  void StartWith(const std::string& settings) {
    WriteSettings(settings);
    Create();
    ASSERT_TRUE(presenter.boxes.empty()) << presenter.boxes[0].text.toStdString();
    window->StartRelayEngine();
    Tick(); // the engine starts at the window's next tick
  }
  // Runs the window's loop (its ticks come from the engine's wake-ups and the timer) until
  // `done`, or for 30 s.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      Tick();
      QCoreApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool SlotReaches(int slot, int32_t value) {
    return Until([&] { return window->FState().Analog(slot) == value; });
  }
  void MoveX(uint32_t x) {
    joys.AtNextReading([this, x] { joys.joys[1].pos.x = x; });
  }
};

TEST_F(RunningEngineTest, TheSwitchAnEditAndSavesReachTheRunningRelay) {
  StartWith(kExampleSettingsFile);
  ASSERT_TRUE(window->FActive());
  MoveX(12000);
  ASSERT_TRUE(SlotReaches(0, 12000));

  // Off: the stick moves, the virtual axis stays; on again: it follows.
  ui().pbActive->click();
  EXPECT_FALSE(window->FActive());
  MoveX(30000);
  ASSERT_TRUE(Until([this] { return joys.ChangesWaiting() == 0; })) << "the live status reads the stick";
  EXPECT_EQ(window->FState().Analog(0), 12000) << "nothing is relayed while off";
  ui().pbActive->click();
  MoveX(13000);
  ASSERT_TRUE(SlotReaches(0, 13000));

  // Saves while the relay runs: each one writes the file, and the relay goes on.
  for (int save = 0; save < 20; ++save) {
    ui().Button1->click();
    const uint32_t x = 14000u + 10u * static_cast<uint32_t>(save);
    MoveX(x);
    ASSERT_TRUE(SlotReaches(0, static_cast<int32_t>(x))) << "save " << save;
  }
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_NE(ReadSettings().find("PollInterval=10"), std::string::npos);

  // Row 0 inverted: X now gives 65535 - x, taken up only near the value the slot holds.
  InvertBox(0)->click();
  MoveX(65535u - 14200u);
  ASSERT_TRUE(SlotReaches(0, 14200));
}

// The shape page while the relay runs: its frames read the sticks between the engine's passes,
// and an edit there reaches the running relay.
TEST_F(RunningEngineTest, TheShapePageFollowsTheStickAndShapesTheRunningRelay) {
  StartWith(kExampleSettingsFile);
  ASSERT_TRUE(window->FActive());
  MoveX(65535u);
  ASSERT_TRUE(SlotReaches(0, 65535));
  QTest::mouseClick(window->ProfileBar().shapes, Qt::LeftButton);
  TfmShapes& shapes = window->ShapePage();
  ASSERT_TRUE(Until([&] { return shapes.PlotView()->Dot().shown && shapes.PlotView()->Dot().input == 65535; }));

  // A high deadzone of 25% of the range: from three quarters up the output is at its top.
  QLineEdit* high = shapes.Edit(shape_page::kDeadHigh);
  high->setText("25");
  emit high->textEdited(high->text());
  ASSERT_EQ(shapes.Label(shape_page::kFault)->text(), "");
  MoveX(30000u); // the lower half as it was
  ASSERT_TRUE(SlotReaches(0, 30000));
  MoveX(49152u);
  ASSERT_TRUE(SlotReaches(0, 65535)) << "unshaped it would be 49152";
  ASSERT_TRUE(Until([&] { return shapes.PlotView()->Dot().input == 49152; }));
  EXPECT_EQ(shapes.PlotView()->Dot().output, 65535);
  shapes.close();
}

} // namespace
} // namespace zorvan::test
