// Start-up and shutdown of the real window over fake joysticks.
#include "WindowFixture.h"

#include "Exception.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

namespace zorvan::test {
namespace {

using StartupTest = WindowFixture;

// Starts the real window over chosen joysticks, settings and a recorded device channel, then reads
// back what its controls, timer and channel hold. A test sets up joysticks and settings before
// Create, because start-up reads them there. The checks show the order of start-up: joystick
// lists, settings and rows, the shown joystick, the target, the timer. A joystick error stops it
// at that step and leaves the earlier results in the window, while a settings error lets it go on
// with the relay off. JoystickLists gathers the ten lists that name joysticks: source, target and
// one for each of the eight rows.
std::vector<QComboBox*> JoystickLists(Ui::TfmMain& ui) {
  return {ui.cbJoyListSource, ui.cbJoyListTarget, ui.cbXid,       ui.cbYid,       ui.cbZid,
          ui.cbXRotID,        ui.cbYRotID,        ui.cbZRotID,    ui.cbSlider1ID, ui.cbSlider2ID};
}

TEST_F(StartupTest, SixteenIdsWithOnlyTheVirtualJoystickPresent) {
  OnlyPresent({2});
  // Start-up picks the target by this manufacturer number; the tests below set it on each joystick
  // that is to count as virtual.
  joys.joys[2].caps.manufacturer = 57005;
  joys.joys[2].caps.productName = "Zorvan Virtual Joystick";
  // 0x5 sets bits 0 and 2: two buttons are already held when the window starts.
  joys.joys[2].pos.buttons = 0x5;
  Create();

  QStringList expected;
  for (int id = 0; id < 16; ++id)
    expected << (id == 2 ? QString("ID 2 - On: Zorvan Virtual Joystick")
                         : QString("ID %1 - Off").arg(id));
  for (QComboBox* list : JoystickLists(ui())) {
    EXPECT_EQ(Items(list), expected) << list->objectName().toStdString();
    // The closed list keeps its place; the open one shows the names whole.
    const QFontMetrics metrics(list->view()->font());
    EXPECT_GT(list->view()->minimumWidth(),
              metrics.horizontalAdvance("ID 2 - On: Zorvan Virtual Joystick"))
        << list->objectName().toStdString();
  }

  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), 2);
  // One entry for each of the 16 ids, 0 for the absent ones. The buttons held at start-up are
  // stored as the previous state.
  std::vector<uint32_t> buttons(16, 0);
  buttons[2] = 0x5;
  EXPECT_EQ(window->FPrevButtons(), buttons);
  EXPECT_EQ(ui().cbJoyListSource->currentIndex(), 0);
  // No settings file exists, so no record gives a row its source.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(SourceJoy(row)->currentIndex(), -1);
  // Joystick 0 is chosen but absent: no figures at all.
  EXPECT_EQ(ui().lbManID->text(), "");
  EXPECT_EQ(ui().lbButtonCount->text(), "");
  EXPECT_TRUE(window->Timer1.isActive());
  EXPECT_EQ(window->Timer1.interval(), 5);
  // A precise timer aims to keep to the millisecond, which matters at an interval of 5 ms.
  EXPECT_EQ(window->Timer1.timerType(), Qt::PreciseTimer);
  EXPECT_EQ(window->Joystick1.Controller(), 0);
  EXPECT_FALSE(window->FActive());
  EXPECT_TRUE(presenter.boxes.empty());
  // An ASSERT, because the next line reads the first recorded call and needs it to be there.
  ASSERT_EQ(channel.Count(RecordedCall::Open), 1);
  EXPECT_EQ(channel.calls[0].name, "\\\\.\\PPJoyIOCTL1");
  EXPECT_FALSE(SettingsExist());
}

// Whatever face the system gives, no caption runs under its neighbour: each fits its label.
TEST_F(StartupTest, EveryCaptionFitsItsPlace) {
  Create();
  int captions = 0;
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    // findChildren goes through the whole object tree, so labels whose window is another one are
    // left out, as are empty labels and those that may wrap.
    if (label->window() != window.get() || label->text().isEmpty() || label->wordWrap()) continue;
    ++captions;
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
        << label->objectName().toStdString() << ": " << label->text().toStdString();
  }
  // Guards the loop above: if it skipped nearly every label, the test would pass without having
  // measured anything.
  EXPECT_GT(captions, 20);
  EXPECT_EQ(ui().Label13->text(), "Poll every (milisec)") << "the text stays";
}

TEST_F(StartupTest, NoJoystickPresentStillStartsTheTimer) {
  OnlyPresent({});
  Create();
  EXPECT_TRUE(presenter.boxes.empty());
  // The list's length follows the device count, not the joysticks present, so it still has 16
  // entries.
  EXPECT_EQ(ui().cbJoyListSource->count(), 16);
  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), -1);
  EXPECT_TRUE(window->Timer1.isActive());
}

TEST_F(StartupTest, FirstVirtualJoystickBecomesTheTarget) {
  OnlyPresent({1, 4});
  joys.joys[1].caps.manufacturer = 57005;
  joys.joys[4].caps.manufacturer = 57005;
  Create();
  // Both 1 and 4 are virtual; the lower id wins.
  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), 1);
}

TEST_F(StartupTest, FirstRecordsTargetJoyOverridesTheVirtualJoystick) {
  struct Case {
    const char* targetField;
    int expected;
  };
  // Joystick 2 is virtual and would be the target without a record. Joy03 is absent but still has
  // its entry in the list; -1 and 40 lie outside the 16 entries and leave no selection.
  for (const Case& c : {Case{"Joy-1", -1}, Case{"Joy-01", -1}, Case{"Joy03", 3}, Case{"Joy40", -1}}) {
    SCOPED_TRACE(c.targetField);
    OnlyPresent({0, 2});
    joys.joys[2].caps.manufacturer = 57005;
    WriteSettings(std::string("[Mapping 0]\n0=Joy00,Axs00,") + c.targetField + ",Axs00,False,True\n");
    Create();
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), c.expected);
  }
}

TEST_F(StartupTest, StoreIsCopiedIntoTheRows) {
  OnlyPresent({0, 1});
  // The fourth field, the target axis, picks the row: record 0 has Axs01 and fills row 1, record 1
  // fills row 7, record 2 fills row 4. The last two fields are inverted and on.
  WriteSettings("[Mapping 0]\n"
                "0=Joy01,Axs02,Joy00,Axs01,True,True\n"
                "1=Joy20,Axs05,Joy00,Axs07,False,True\n"
                "2=Joy01,Axs00,Joy00,Axs04,False,False\n");
  Create();
  EXPECT_TRUE(presenter.boxes.empty());
  // Row 1: every field.
  EXPECT_TRUE(OnBox(1)->isChecked());
  EXPECT_EQ(SourceJoy(1)->currentIndex(), 1);
  EXPECT_EQ(SourceAxis(1)->currentIndex(), 2);
  EXPECT_TRUE(InvertBox(1)->isChecked());
  // Row 7 ("Dial"): a source id beyond the list leaves its list without a selection only.
  EXPECT_EQ(ui().Label12->text(), "Dial");
  EXPECT_EQ(SourceJoy(7)->currentIndex(), -1);
  EXPECT_EQ(SourceAxis(7)->currentIndex(), 5);
  EXPECT_TRUE(OnBox(7)->isChecked());
  // Row 4: off, not inverted.
  EXPECT_FALSE(OnBox(4)->isChecked());
  EXPECT_EQ(SourceAxis(4)->currentIndex(), 0);
  // Rows no record names keep their initial state.
  EXPECT_EQ(SourceAxis(0)->currentIndex(), -1);
  EXPECT_TRUE(OnBox(0)->isEnabled());
}

TEST_F(StartupTest, SwitchGroupShowsItsButtonAndOnlyItsFirstMemberOn) {
  OnlyPresent({0, 1});
  // The switch line ends with record numbers 0, 1, 2, whose target axes are rows 3, 0 and 6; the
  // loop below goes in that order.
  WriteSettings("[Mapping 0]\n"
                "0=Joy01,Axs00,Joy00,Axs03,False,False\n"
                "1=Joy01,Axs00,Joy00,Axs00,False,True\n"
                "2=Joy01,Axs00,Joy00,Axs06,False,True\n"
                "[Switches 0]\n"
                "0=Joy01,Btn05,0,0,1,2\n");
  Create();
  EXPECT_TRUE(presenter.boxes.empty());
  for (int row : {3, 0, 6}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(SwitchLabel(row)->text(), "Btn05");
    // The switch button drives these rows, so their boxes cannot be ticked by hand.
    EXPECT_FALSE(OnBox(row)->isEnabled());
    // The stored on fields are overruled: record 0 says False but its row is on, while records 1
    // and 2 say True and their rows are off.
    EXPECT_EQ(OnBox(row)->isChecked(), row == 3);
  }
  EXPECT_EQ(SwitchLabel(1)->text(), "");
}

TEST_F(StartupTest, StoredActiveSwitchesTheRelayOn) {
  // Even with a device count of 0 the stored Active=1 starts the timer; without it, as in the next
  // test, the timer stays off.
  for (int64_t count : {16, 0}) {
    SCOPED_TRACE(count);
    OnlyPresent({0});
    joys.deviceCount = count;
    WriteSettings("[Main]\nActive=1\nPollInterval=10\n");
    Create();
    EXPECT_TRUE(window->FActive());
    // The caption names what a click would do, so an active relay shows "Off".
    EXPECT_EQ(ui().pbActive->text(), "Off");
    EXPECT_TRUE(window->Timer1.isActive());
    EXPECT_EQ(window->Timer1.interval(), 10);
    EXPECT_EQ(ui().cbJoyListSource->count(), static_cast<int>(count));
  }
}

TEST_F(StartupTest, NoJoystickServiceLeavesTheTimerOff) {
  joys.deviceCount = 0;
  WriteSettings("[Mapping 0]\n0=Joy01,Axs02,Joy00,Axs01,False,True\n");
  Create();
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_TRUE(window->FPrevButtons().empty());
  // The axis lists have fixed entries and can show the stored axis, while the joystick list is
  // empty and has nothing to select.
  EXPECT_EQ(SourceAxis(1)->currentIndex(), 2);
  EXPECT_EQ(SourceJoy(1)->currentIndex(), -1);
  EXPECT_FALSE(window->Timer1.isActive());
}

TEST_F(StartupTest, JoystickErrorEndsStartUpWhereItHappened) {
  OnlyPresent({0, 1, 3});
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs02,Joy00,Axs01,False,True\n");
  // Joystick 1 answers the presence test but not the button query.
  joys.beforeGetPos = [this](int32_t id, uint32_t flags) {
    // The hook runs before the reading is made, so joystick 1 is gone just in time for the query
    // that asks for buttons alone.
    if (id == 1 && flags == JOY_RETURNBUTTONS) joys.Unplug(1);
  };
  Create();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text, "The specified joystick is not connected to the system.");
  EXPECT_EQ(presenter.boxes[0].title, "Zorvan");
  EXPECT_TRUE(presenter.boxes[0].blocking);
  // Joystick 1 was listed before its buttons were asked for. The error ends the loop there, so ids
  // 2 and up have no entry, though 3 is present.
  EXPECT_EQ(Items(ui().cbJoyListSource), QStringList({"ID 0 - On: Pad 0", "ID 1 - On: Pad 1"}));
  EXPECT_EQ(window->FMapping()->MapCount(), 0);
  EXPECT_EQ(SourceAxis(1)->currentIndex(), -1);
  EXPECT_EQ(ui().cbJoyListSource->currentIndex(), -1);
  // 1 is the control's own initial value; the settings' default would be 5. The settings were not
  // reached, so Active=1 has no effect either.
  EXPECT_EQ(ui().sePollInterval->Value(), 1);
  EXPECT_FALSE(window->FActive());
  EXPECT_FALSE(window->Timer1.isActive());
}

TEST_F(StartupTest, SettingsErrorShowsWhatWasReadAndLeavesTheRelayOff) {
  struct Case {
    const char* mappingLine;
    const char* inMessage;
  };
  // The first line has an axis that is no number. In the second the number reads well, but 9 is
  // beyond the eight target axes, 0 to 7.
  const Case cases[] = {{"1=Joy01,AxsXY,Joy00,Axs01,False,True", "'XY' is not a valid integer value"},
                        {"1=Joy01,Axs02,Joy00,Axs09,False,True", "Axs09"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mappingLine);
    // The presenter is shared by both cases, so the first one's box must not count in the second.
    presenter.boxes.clear();
    OnlyPresent({0, 1});
    WriteSettings(std::string("[Main]\nActive=1\nPollInterval=9\n[Mapping 0]\n"
                              "0=Joy01,Axs02,Joy00,Axs03,False,True\n") +
                  c.mappingLine + "\n");
    Create();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_TRUE(presenter.boxes[0].blocking);
    EXPECT_TRUE(presenter.boxes[0].text.contains(c.inMessage)) << presenter.boxes[0].text.toStdString();
    // Record 0 came before the bad line and is kept, which is why row 3 shows axis 2 below.
    EXPECT_EQ(window->FMapping()->MapCount(), 1) << "the entry that failed is left out";
    EXPECT_EQ(SourceAxis(3)->currentIndex(), 2) << "the rest is shown";
    EXPECT_EQ(ui().sePollInterval->Value(), 9);
    EXPECT_FALSE(window->FActive()) << "a file not read whole does not switch the relay on";
    // Start-up goes on as after a good load: the shown joystick and the ticks.
    EXPECT_EQ(ui().cbJoyListSource->currentIndex(), 0);
    EXPECT_TRUE(window->Timer1.isActive());
    // The window now holds less than the file does, so it counts as changed and the title gets its
    // star.
    EXPECT_TRUE(window->windowTitle().endsWith(" *")) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->HasUnsavedChanges());
  }
}

TEST_F(StartupTest, CapabilityErrorStopsBeforeTheTargetAndTheTimer) {
  OnlyPresent({0, 1});
  // A maximum of 400 below the minimum of 500 cannot be a range. Joystick 0 is the one shown
  // first, so its limits are used during start-up.
  joys.joys[0].caps.yMin = 500;
  joys.joys[0].caps.yMax = 400;
  WriteSettings("[Mapping 0]\n0=Joy01,Axs02,Joy01,Axs03,False,True\n");
  Create();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text, "Value must be between 500 and 2147483647.");
  EXPECT_EQ(SourceAxis(3)->currentIndex(), 2) << "the rows were filled before";
  EXPECT_EQ(ui().cbJoyListSource->currentIndex(), 0);
  // The record names Joy01 as target, so 1 would stand here if start-up had come that far.
  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), -1);
  EXPECT_FALSE(window->Timer1.isActive());
  // The user recovers by working the window.
  ui().pbActive->click();
  // Switching the relay on starts the timer that start-up left off.
  EXPECT_TRUE(window->Timer1.isActive());
}

TEST_F(StartupTest, ClosingClosesTheDeviceAndWritesNothing) {
  OnlyPresent({0});
  WriteSettings("[Main]\nPollInterval=7\n");
  Create();
  const std::string before = ReadSettings();
  // Counted before closing, so the check below sees just what the shutdown adds.
  const size_t callsBefore = channel.calls.size();
  window->close();
  window.reset();
  // Closing and destroying the window add one call between them: the device is closed once, not
  // once for each.
  ASSERT_EQ(channel.calls.size(), callsBefore + 1);
  EXPECT_EQ(channel.calls.back().kind, RecordedCall::Close);
  // The handle given back must be the one that the open call returned.
  EXPECT_EQ(channel.calls.back().handle, channel.openResult);
  // The relay was off throughout, so nothing was sent to the device.
  EXPECT_EQ(channel.Count(RecordedCall::IoControl), 0);
  EXPECT_EQ(ReadSettings(), before);
}

TEST_F(StartupTest, LayoutAtCreation) {
  OnlyPresent({});
  joys.deviceCount = 0;
  Create();
  EXPECT_EQ(window->windowTitle(), "Zorvan");
  window->show();
  // Centred at first show, give or take the rounding of an odd size.
  const QPoint offCentre =
      window->geometry().center() - window->screen()->availableGeometry().center();
  // manhattanLength adds the distances across and down, so 4 is the limit for both together.
  EXPECT_LE(offCentre.manhattanLength(), 4);
  // The profile strip adds its 96 pixels below the general settings.
  EXPECT_EQ(window->size(), QSize(469, 636));
  // Makes the layout place its groups now, so the positions below do not depend on pending events.
  window->layout()->activate();
  EXPECT_EQ(ui().GroupBox1->geometry(), QRect(0, 0, 469, 177));
  EXPECT_EQ(ui().GroupBox2->geometry(), QRect(0, 177, 469, 272));
  EXPECT_EQ(ui().GroupBox5->geometry(), QRect(0, 449, 469, 91));
  EXPECT_EQ(window->findChild<QWidget*>("GroupBoxProfiles")->geometry(), QRect(0, 540, 469, 96));
  // The size is fixed: a resize changes nothing.
  window->resize(300, 700);
  // Lets events that the resize may have queued run before the size is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(469, 636));
  EXPECT_EQ(ui().GroupBox2->geometry(), QRect(0, 177, 469, 272));
  EXPECT_EQ(ui().GroupBox3->geometry(), QRect(9, 40, 448, 225));

  EXPECT_EQ(ui().pbActive->text(), "On");
  EXPECT_FALSE(ui().cbJoyListTarget->isEnabled());
  // The settings' defaults, not the controls' initial values, after start-up.
  EXPECT_EQ(ui().sePollInterval->Value(), 5);
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(ScanButton(row)->text(), "Scan");
    // With no focus policy, a click on Scan leaves the keyboard focus where it was.
    EXPECT_EQ(ScanButton(row)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(ClearButton(row)->text(), "Clear");
    EXPECT_EQ(Items(SourceAxis(row)), QStringList({"X", "Y", "Z", "R", "U", "V"}));
    EXPECT_EQ(SourceAxis(row)->currentIndex(), -1);
  }
}

TEST_F(StartupTest, HintsCarryTheirExactTexts) {
  Create();
  // The texts are compared letter for letter, odd spellings included. An empty text means that the
  // control must have no hint.
  const std::vector<std::pair<QWidget*, QString>> hints = {
      {ui().cbJoyListSource, "Select your physical joysting to read data from"},
      {ui().cbJoyListTarget, "Target voystick to send data to..."},
      {ui().Label24, "Joy button to switch this mapping on"},
      {ui().Label31, "Source Joy button to switch this mapping on"},
      {ui().SpeedButton3, "Click to scan source joystick button to be used for switching axes mappings in cycle"},
      {ui().cbZRot, "Select source axis from source (physical) joystick"},
      {ui().chbSlider1, "Check to enable this mapping (disabled, when driven by switch key)"},
      {ui().chbXInv, "Check if you want to invert axis value"},
      {ui().pbClear, "Click to clear this axis mapping"},
      {ui().cbYid, "Source Joy"},
      {ui().pbActive, "Click to activate/deactivate the whole thing"},
      {ui().Button1, "Save all settings in ini file"},
      {ui().Label13, ""},
      {ui().GaugeX, ""},
  };
  for (const auto& [widget, hint] : hints) EXPECT_EQ(widget->toolTip(), hint) << widget->objectName().toStdString();
  EXPECT_EQ(ui().Label13->text(), "Poll every (milisec)");
}

TEST_F(StartupTest, FindRowControlResolvesTags) {
  Create();
  struct Case {
    int kind, row;
    const char* name; // nullptr: none
  };
  // Rows run from 0 to 7, so 8 and -1 lie just outside and must give nullptr. The names follow no
  // single pattern, so several kinds are tried.
  const Case cases[] = {{rkOn, 0, "chbX"},          {rkScan, 7, "SpeedButton7"},
                        {rkSwitch, 0, "lblSwitch"}, {rkOn, 8, nullptr},
                        {rkSourceJoy, 6, "cbSlider1ID"}, {rkInvert, 3, "chbXRotInv"},
                        {rkSourceAxis, -1, nullptr}};
  for (const Case& c : cases) {
    QObject* found = window->FindRowControl(c.kind, c.row);
    // The two outcomes are compared apart. Where a control is expected, a missing one gives an
    // empty name and fails the check without reading through a null pointer.
    if (c.name == nullptr)
      EXPECT_EQ(found, nullptr) << c.kind << "," << c.row;
    else
      EXPECT_EQ(found ? found->objectName() : QString(), c.name) << c.kind << "," << c.row;
  }
}

} // namespace
} // namespace zorvan::test
