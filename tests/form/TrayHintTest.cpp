// The notification-area icon's hint tells what the relay really does.
#include "FakeJoystickService.h"
#include "FakeView.h"
#include "FormTexts.h"
#include "MainForm.h"
#include "RecordingChannel.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorvan::test {
namespace {

// Drives a MainForm over fake joysticks, a recording channel and a fake view, then checks the tray
// hint and the tray's relay state. The constructor prepares one two-axis stick and a settings
// file; Open() must run before a test uses form, which is null until then. Failures come from
// changing channel's fields, before Open() or between later calls.
class TrayHintTest : public ::testing::Test {
protected:
  TrayHintTest() : platform{joys, channel, folder.Path("zorvan.bin"), '.'} {
    joys.Present(0).caps.numAxes = 2;
    WriteBytes(folder.Path("zorvan.ini"), "[Main]\n");
  }
  MainForm& Open() {
    form = std::make_unique<MainForm>(platform, view, boxes);
    form->Open();
    return *form;
  }
  // With no newline in the hint, find gives npos and substr returns the whole text.
  std::string FirstLine() const {
    const std::string hint = form->TrayHint();
    return hint.substr(0, hint.find('\n'));
  }

  // Declaration order matters: platform's initialiser needs folder, joys and channel built, and
  // form, last, is destroyed before what it was built from.
  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  FakeView view;
  RecordingBoxes boxes;
  std::unique_ptr<MainForm> form;
};

TEST_F(TrayHintTest, OnOffAndTheSettingsFile) {
  Open();
  EXPECT_EQ(form->TrayHint(), "Zorvan: relay off\nSettings file: " + folder.Path("zorvan.ini"));
  form->ToggleRelay();
  EXPECT_EQ(FirstLine(), "Zorvan: relay on");
}

TEST_F(TrayHintTest, OnWithoutAVirtualJoystickSaysItHasNowhereToSend) {
  channel.openResult = kInvalidDeviceHandle;
  Open();
  ASSERT_NE(view.deviceLine.find("nowhere to send"), std::string::npos) << view.deviceLine;
  EXPECT_EQ(FirstLine(), "Zorvan: relay off");
  form->ToggleRelay();
  EXPECT_EQ(form->TrayRelayState(), TrayRelay::NowhereToSend);
  EXPECT_EQ(FirstLine(), "Zorvan: relay on, with nowhere to send: no virtual joystick");
}

TEST_F(TrayHintTest, ADeviceThatCouldNotBeReCreatedHasNowhereToSendUntilItIs) {
  Open();
  form->ToggleRelay();
  channel.ioResult = false;
  channel.openFailure = "The device went away.";
  form->ChooseDeviceOptions(VirtualJoyOptions{.hatMode = true});
  ASSERT_NE(view.deviceLine.find("could not be re-created"), std::string::npos) << view.deviceLine;
  EXPECT_EQ(form->TrayRelayState(), TrayRelay::NowhereToSend);
  // Only ioResult is restored and the same options are chosen again, so an unchanged choice must
  // still retry the re-creation.
  channel.ioResult = true;
  form->ChooseDeviceOptions(VirtualJoyOptions{.hatMode = true});
  EXPECT_EQ(form->TrayRelayState(), TrayRelay::On);
}

} // namespace
} // namespace zorvan::test
