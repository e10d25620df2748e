// The running window: relay switch, live status, learning, Clear, Save and error reports.
#include "WindowFixture.h"
#include "ExampleSettings.h"
#include "TestClock.h"
#include "TfmButtons.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace zorvan::test {
namespace {

class WindowTest : public WindowFixture {
protected:
  void SetUp() override {
    OnlyPresent({0, 1, 2});
    joys.joys[2].caps.manufacturer = 57005;
  }
};

TEST_F(WindowTest, ActiveToggleFlipsTheRelayAndRestartsTheTimer) {
  Create();
  ASSERT_EQ(window->Timer1.interval(), 5);
  ui().sePollInterval->SetValue(20);
  ui().Button1->click();
  EXPECT_EQ(window->Timer1.interval(), 5) << "a save leaves the running timer alone";

  ui().pbActive->click();
  EXPECT_TRUE(window->FActive());
  EXPECT_EQ(ui().pbActive->text(), "Off");
  EXPECT_EQ(window->Timer1.interval(), 20);
  EXPECT_TRUE(window->Timer1.isActive());

  ui().sePollInterval->SetValue(3);
  ui().pbActive->click();
  EXPECT_FALSE(window->FActive());
  EXPECT_EQ(ui().pbActive->text(), "On");
  EXPECT_EQ(window->Timer1.interval(), 3);
  EXPECT_TRUE(window->Timer1.isActive());
}

TEST_F(WindowTest, RelayNoticesMoveTheCheckMarkAlongTheGroup) {
  WriteSettings("[Main]\nActive=1\n"
                "[Mapping 0]\n"
                "0=Joy01,Axs00,Joy02,Axs03,False,False\n"
                "1=Joy01,Axs00,Joy02,Axs00,False,False\n"
                "[Switches 0]\n"
                "0=Joy01,Btn02,0,0,1\n");
  Create();
  ASSERT_TRUE(window->FActive());
  ASSERT_TRUE(OnBox(3)->isChecked());
  ASSERT_FALSE(OnBox(0)->isChecked());
  joys.joys[1].pos.buttons = 1u << 2;
  Tick();
  EXPECT_FALSE(OnBox(3)->isChecked());
  EXPECT_TRUE(OnBox(0)->isChecked());
  EXPECT_FALSE(OnBox(3)->isEnabled());
  EXPECT_FALSE(OnBox(0)->isEnabled());
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(WindowTest, RelayOffTickReadsNothingForTheRelay) {
  WriteSettings("[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  joys.joys[1].pos.x = 1234;
  Tick();
  EXPECT_EQ(channel.Count(RecordedCall::IoControl), 0);
  ui().pbActive->click();
  Tick();
  ASSERT_EQ(channel.Count(RecordedCall::IoControl), 1);
  EXPECT_EQ(window->FState().Analog(0), 1234);
}

TEST_F(WindowTest, StatusPhaseShowsTheSourceJoystickLive) {
  joys.joys[0].pos = {100, 200, 300, 400, 500, 600, 0};
  joys.joys[0].caps.xMax = joys.joys[0].caps.yMax = joys.joys[0].caps.zMax = 1000;
  joys.joys[0].caps.rMax = joys.joys[0].caps.uMax = joys.joys[0].caps.vMax = 1000;
  joys.joys[0].caps.numAxes = 6;
  joys.joys[0].caps.numButtons = 12;
  Create();
  EXPECT_EQ(ui().lbManID->text(), "100");
  EXPECT_EQ(ui().lbProdID->text(), "200");
  EXPECT_EQ(ui().lbAxisCount->text(), "6");
  EXPECT_EQ(ui().lbButtonCount->text(), "12");
  joys.ResetCounts();
  Tick();
  EXPECT_EQ(joys.axisQueries, 12);
  EXPECT_EQ(ui().lbXPos->text(), "100");
  EXPECT_EQ(ui().lbVPos->text(), "600");
  EXPECT_EQ(ui().GaugeU->Progress(), 500);
  EXPECT_EQ(ui().GaugeU->PercentDone(), 50);

  // An Off entry: no error, the figures go, and the positions stop following.
  ui().cbJoyListSource->setCurrentIndex(5);
  window->cbJoyListSourceChange(ui().cbJoyListSource);
  joys.joys[0].pos.x = 900;
  Tick();
  EXPECT_EQ(ui().lbManID->text(), "");
  EXPECT_EQ(ui().lbXPos->text(), "");
  EXPECT_EQ(ui().GaugeX->MaxValue(), 1000);

  // No selection at all: the same.
  ui().cbJoyListSource->setCurrentIndex(-1);
  Tick();
  EXPECT_EQ(ui().lbXPos->text(), "");
  EXPECT_TRUE(presenter.boxes.empty());
}

// Counts the paints of a label and keeps the text it last painted.
class LabelPaints : public QObject {
public:
  explicit LabelPaints(QLabel* label) : label_(label) { label->installEventFilter(this); }
  int paints = 0;
  QString painted;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint) {
      ++paints;
      painted = label_->text();
    }
    return false;
  }

private:
  QLabel* label_;
};

// Counts the paints of any widget.
class Paints : public QObject {
public:
  explicit Paints(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) ++count;
    return false;
  }

private:
  QWidget* widget_;
};

// A shown window whose display frames follow a test clock.
class ShownWindowTest : public WindowTest {
protected:
  void ShowPaced() {
    window->Timer1.stop();
    window->SetPaceClock(clock.Fn());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Settle();
  }
  // Lets every held frame come due and be painted.
  void Settle() {
    clock.Advance(std::chrono::milliseconds(50));
    Tick();
    QCoreApplication::processEvents();
  }
  // One tick a millisecond after the last, with the event loop's turn that follows it.
  void TickAfterOneMs() {
    clock.Advance(std::chrono::milliseconds(1));
    Tick();
    QCoreApplication::processEvents();
  }
  TestClock clock;
};

TEST_F(ShownWindowTest, FastTicksChangeTheStatusOncePerFrameAndPaintTheLatest) {
  joys.joys[0].caps.xMax = 100000;
  Create();
  ShowPaced();
  LabelPaints x(ui().lbXPos);
  Paints box(ui().GroupBox1);
  int textChanges = 0;
  QString lastText = ui().lbXPos->text();

  for (uint32_t position = 1; position <= 320; ++position) {
    joys.joys[0].pos.x = position;
    const int paintsBefore = x.paints;
    TickAfterOneMs();
    if (ui().lbXPos->text() != lastText) ++textChanges;
    lastText = ui().lbXPos->text();
    // Whatever a frame paints is the reading of the tick just before it.
    if (x.paints != paintsBefore) {
      EXPECT_EQ(x.painted, QString::number(position));
      EXPECT_EQ(ui().GaugeX->Progress(), static_cast<int32_t>(position));
    }
  }
  const int frames = static_cast<int>(320 / kDisplayFrame.count());
  EXPECT_GE(textChanges, frames - 1);
  EXPECT_LE(textChanges, frames + 1) << "one change per display frame, not one per tick";
  EXPECT_LE(x.paints, frames + 1);
  EXPECT_EQ(box.count, 0) << "the opaque labels and gauges spare the box beneath them";
  // The last reading is not lost once its frame comes.
  Settle();
  EXPECT_EQ(x.painted, "320");
}

TEST_F(ShownWindowTest, AWindowOutOfSightShowsTheLatestReadingWhenBack) {
  joys.joys[0].caps.xMax = 100000;
  struct Way {
    const char* name;
    void (QWidget::*away)();
    void (QWidget::*back)();
  };
  const Way ways[] = {{"minimized", &QWidget::showMinimized, &QWidget::showNormal},
                      {"hidden", &QWidget::hide, &QWidget::show}};
  uint32_t position = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Create();
    ShowPaced();
    (window.get()->*way.away)();
    Settle(); // the platform may still paint the change of state itself
    const QString before = ui().lbXPos->text();
    LabelPaints x(ui().lbXPos);
    for (int tick = 0; tick < 40; ++tick) {
      joys.joys[0].pos.x = ++position;
      clock.Advance(std::chrono::milliseconds(5));
      Tick();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(x.paints, 0);
    EXPECT_EQ(ui().lbXPos->text(), before) << "nothing is set while nobody can see it";
    (window.get()->*way.back)();
    EXPECT_EQ(ui().lbXPos->text(), QString::number(position));
    EXPECT_EQ(ui().GaugeX->Progress(), static_cast<int32_t>(position));
  }
}

// Two cycles of a group within one frame: the frame shows where the group ended.
TEST_F(ShownWindowTest, RowNoticesWithinOneFrameShowTheLastState) {
  WriteSettings("[Main]\nActive=1\n"
                "[Mapping 0]\n"
                "0=Joy01,Axs00,Joy02,Axs00,False,False\n"
                "1=Joy01,Axs00,Joy02,Axs01,False,False\n"
                "2=Joy01,Axs00,Joy02,Axs02,False,False\n"
                "[Switches 0]\n"
                "0=Joy01,Btn02,0,0,1,2\n");
  Create();
  ShowPaced();
  ASSERT_TRUE(OnBox(0)->isChecked());
  for (const uint32_t buttons : {1u << 2, 0u, 1u << 2}) {
    joys.joys[1].pos.buttons = buttons;
    TickAfterOneMs();
  }
  // A frame was painted just before: all of it waits for the next one.
  EXPECT_TRUE(OnBox(0)->isChecked());
  EXPECT_FALSE(OnBox(1)->isChecked());
  EXPECT_FALSE(OnBox(2)->isChecked());
  Settle();
  EXPECT_FALSE(OnBox(0)->isChecked());
  EXPECT_FALSE(OnBox(1)->isChecked());
  EXPECT_TRUE(OnBox(2)->isChecked());

  // A row cleared by hand keeps that, whatever notice was still held for it.
  joys.joys[1].pos.buttons = 0;
  TickAfterOneMs();
  Settle();
  for (const uint32_t buttons : {1u << 2, 0u, 1u << 2}) {
    joys.joys[1].pos.buttons = buttons;
    TickAfterOneMs();
  }
  ClearButton(1)->click();
  Settle();
  EXPECT_FALSE(OnBox(1)->isChecked());
  EXPECT_TRUE(OnBox(1)->isEnabled());
}

TEST_F(WindowTest, EveryQueryOfATickAnswersFromOneReading) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  joys.ResetCounts();
  Tick();
  EXPECT_EQ(joys.ticksBegun, 1);
  EXPECT_EQ(joys.ticksEnded, 1);
  EXPECT_GT(joys.axisQueries, 12);
  EXPECT_EQ(joys.queriesOutsideTicks, 0);

  // A tick that fails half-way still closes its reading.
  joys.beforeGetPos = [this](int32_t id, uint32_t) {
    if (id == 1) joys.Unplug(1);
  };
  Tick();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_GE(joys.ticksBegun, 2) << "the tick's, and the away message's own";
  EXPECT_EQ(joys.ticksEnded, joys.ticksBegun);

  // The window's own queries open a reading of their own, as a tick does: none reads a
  // device outside one.
  joys.beforeGetPos = nullptr;
  joys.Present(1);
  joys.ResetCounts();
  ui().cbJoyListSource->setCurrentIndex(1);
  ui().cbJoyListSource->activated(1);
  EXPECT_GT(joys.ticksBegun, 0);
  EXPECT_EQ(joys.ticksEnded, joys.ticksBegun);
  EXPECT_GT(joys.axisQueries + joys.buttonQueries, 0);
  EXPECT_EQ(joys.queriesOutsideTicks, 0);
}

// Each joystick shown after the previous one: any valid range is applied without error,
// whether it overlaps the old one or lies wholly above or below it.
TEST_F(WindowTest, SourceChangeAppliesEveryValidRange) {
  struct Range {
    uint32_t min, max;
  };
  const Range ranges[] = {{0, 255}, {0, 65535}, {70000, 80000}, {10, 20}, {5, 5}, {0, 0x7FFFFFFFu}};
  OnlyPresent({0, 1});
  Create();
  int id = 0;
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.min);
    id = 1 - id;
    joys.joys[static_cast<size_t>(id)].caps.xMin = r.min;
    joys.joys[static_cast<size_t>(id)].caps.xMax = r.max;
    joys.joys[static_cast<size_t>(id)].caps.vMin = r.min;
    joys.joys[static_cast<size_t>(id)].caps.vMax = r.max;
    ui().cbJoyListSource->setCurrentIndex(id);
    ui().cbJoyListSource->activated(id);
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(ui().GaugeX->MinValue(), static_cast<int32_t>(r.min));
    EXPECT_EQ(ui().GaugeV->MaxValue(), static_cast<int32_t>(r.max));
  }
}

TEST_F(WindowTest, InvertedRangeStillReportsTheGaugeError) {
  OnlyPresent({0, 1});
  joys.joys[1].caps.yMin = 500;
  joys.joys[1].caps.yMax = 400;
  joys.joys[1].caps.manufacturer = 77;
  Create();
  ui().cbJoyListSource->setCurrentIndex(1);
  ui().cbJoyListSource->activated(1);
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text, "Value must be between 500 and 2147483647.");
  EXPECT_EQ(ui().lbManID->text(), "100") << "the display stops at the refusing gauge";
}

TEST_F(WindowTest, LearningTakesTheRoundedLogOfTheHeldButtons) {
  struct Case {
    uint32_t mask;
    const char* label;
  };
  for (const Case& c : {Case{1u << 4, "Btn04"}, Case{1u << 31, "Btn31"}, Case{3u, "Btn02"},
                        Case{1u, "Btn00"}}) {
    SCOPED_TRACE(c.label);
    joys.joys[1].pos.buttons = 0;
    Create();
    SourceJoy(2)->setCurrentIndex(1);
    ScanButton(2)->click();
    EXPECT_EQ(ScanButton(2)->text(), "Press");
    EXPECT_TRUE(window->FScanning);
    Tick();
    EXPECT_TRUE(window->FScanning) << "no button held yet";
    joys.joys[1].pos.buttons = c.mask;
    Tick();
    EXPECT_FALSE(window->FScanning);
    EXPECT_EQ(SwitchLabel(2)->text(), c.label);
    EXPECT_EQ(ScanButton(2)->text(), "Scan");
    EXPECT_FALSE(OnBox(2)->isChecked());
    EXPECT_FALSE(OnBox(2)->isEnabled());
    EXPECT_EQ(window->FMapping()->MapCount(), 0) << "row 2 has no source axis, so no record";
  }
}

TEST_F(WindowTest, ScanOnAnotherRowMovesLearning) {
  Create();
  SourceJoy(1)->setCurrentIndex(0);
  SourceJoy(4)->setCurrentIndex(1);
  ScanButton(1)->click();
  ScanButton(4)->click();
  EXPECT_EQ(window->FScanRow, 4);
  EXPECT_EQ(window->FScanJoy, 1);
  SourceJoy(4)->setCurrentIndex(0);
  EXPECT_EQ(window->FScanJoy, 1) << "a later change of the list does not move learning";
  joys.joys[0].pos.buttons = 1u << 7;
  Tick();
  EXPECT_TRUE(window->FScanning) << "joystick 0 is not watched";
  joys.joys[1].pos.buttons = 1u << 6;
  Tick();
  EXPECT_EQ(SwitchLabel(4)->text(), "Btn06");
  EXPECT_EQ(SwitchLabel(1)->text(), "");
  EXPECT_EQ(ScanButton(1)->text(), "Scan") << "learning left row 1";
}

TEST_F(WindowTest, ClearEmptiesItsRowAndDisarmsLearning) {
  WriteSettings("[Mapping 0]\n0=Joy01,Axs02,Joy02,Axs05,True,False\n"
                "[Switches 0]\n0=Joy01,Btn03,0,0\n");
  Create();
  ASSERT_EQ(SwitchLabel(5)->text(), "Btn03");
  ScanButton(1)->click();
  ClearButton(5)->click();
  EXPECT_FALSE(window->FScanning);
  EXPECT_EQ(ScanButton(1)->text(), "Scan");
  EXPECT_FALSE(OnBox(5)->isChecked());
  EXPECT_TRUE(OnBox(5)->isEnabled());
  EXPECT_EQ(SourceJoy(5)->currentIndex(), -1);
  EXPECT_EQ(SourceAxis(5)->currentIndex(), -1);
  EXPECT_FALSE(InvertBox(5)->isChecked());
  EXPECT_EQ(SwitchLabel(5)->text(), "");
  EXPECT_EQ(window->FMapping()->MapCount(), 0) << "the store follows the rows at once";
  joys.joys[0].pos.buttons = 1;
  Tick();
  EXPECT_EQ(SwitchLabel(1)->text(), "") << "learning stays disarmed";
}

TEST_F(WindowTest, LearningWaitsQuietlyForAJoystickThatCannotBeRead) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  // A joystick that is not connected (a row without any Source Joy cannot Scan at all).
  SourceJoy(3)->setCurrentIndex(5);
  ScanButton(3)->click();
  const int sendsBefore = channel.Count(RecordedCall::IoControl);
  joys.joys[1].pos.x += 10;
  Tick();
  Tick();
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_TRUE(window->FScanning);
  EXPECT_EQ(channel.Count(RecordedCall::IoControl), sendsBefore + 1) << "the relay still runs";
  // Once the joystick answers, learning completes.
  joys.Present(5).pos.buttons = 1u << 9;
  Tick();
  EXPECT_EQ(SwitchLabel(3)->text(), "Btn09");
}

TEST_F(WindowTest, SaveWritesTheExampleFile) {
  Create();
  ASSERT_EQ(ui().cbJoyListTarget->currentIndex(), 2);
  const struct {
    int row, axis;
    bool invert;
  } rows[] = {{0, 0, false}, {1, 1, true}, {3, 3, false}, {4, 3, false}};
  for (const auto& r : rows) {
    SourceJoy(r.row)->setCurrentIndex(1);
    SourceAxis(r.row)->setCurrentIndex(r.axis);
    InvertBox(r.row)->setChecked(r.invert);
    OnBox(r.row)->setChecked(true);
  }
  // Rows 3 and 4 learn button index 4 of joystick 1.
  joys.joys[1].pos.buttons = 1u << 4;
  for (int row : {3, 4}) {
    ScanButton(row)->click();
    Tick();
  }
  OnBox(3)->setChecked(true); // a disabled box's check mark is not saved
  ui().pbActive->click();
  ui().sePollInterval->SetValue(10);
  ui().seSwitchThreshold->SetValue(5);
  ui().seIndicationCounter->SetValue(30);
  ui().eIndicationStep->setText("0.2");
  ui().Button1->click();

  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(ReadSettings(), test::kExampleSettingsFile);
  EXPECT_EQ(window->FThresholdRaw(), 3277);
  EXPECT_EQ(window->FIndicationCount(), 30);
  EXPECT_EQ(window->FIndicationStepRaw(), 131);
}

TEST_F(WindowTest, SaveFailureIsReportedAndTheStoreStands) {
  Create();
  SourceAxis(2)->setCurrentIndex(1);
  ui().eIndicationStep->setText("abc");
  ui().Button1->click();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text,
            "'abc' is not a valid floating point value.\nField: Indication Step (%)");
  EXPECT_TRUE(presenter.boxes[0].blocking);
  EXPECT_EQ(window->FMapping()->MapCount(), 1);
}

// The box of an unplugged joystick stays open while the relay runs; a save that fails then
// is still reported.
TEST_F(WindowTest, AFailedSaveIsReportedOverAnOpenTickBox) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  joys.Unplug(1);
  Tick();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  ASSERT_FALSE(presenter.boxes[0].blocking);
  presenter.showing = true;
  ui().eIndicationStep->setText("abc");
  ui().Button1->click();
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_TRUE(presenter.boxes[1].blocking);
  EXPECT_TRUE(presenter.boxes[1].text.startsWith("'abc' is not a valid floating point value."));
  Tick();
  EXPECT_EQ(presenter.boxes.size(), 2u) << "the tick's boxes still do not stack";
}

TEST_F(WindowTest, ASaveErrorGivesTheSystemsReasonAndTheFolder) {
  Create();
  // The file's own place is taken by a folder.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(SettingsPath())));
  ui().Button1->click();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  const QStringList lines = presenter.boxes[0].text.split('\n');
  ASSERT_EQ(lines.size(), 2) << presenter.boxes[0].text.toStdString();
  EXPECT_EQ(lines[0].toStdString(), "Unable to write to " + SettingsPath() + ".");
  EXPECT_EQ(lines[1].toStdString(), "Is a directory (folder " + dir.path().toStdString() + ")");
}

TEST_F(WindowTest, RecurringTickFailureIsShownOnceUntilATickRunsClean) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  joys.Unplug(1);
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text,
            "The specified joystick is not connected to the system.\nJoystick 1 is not connected.");
  EXPECT_EQ(presenter.boxes[0].title, "Zorvan");
  EXPECT_FALSE(presenter.boxes[0].blocking) << "the relay keeps ticking";

  // Another cause is a new message.
  joys.Unplug(1, 999);
  Tick();
  Tick();
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(presenter.boxes[1].text, "Unknown error 999.");

  // A clean tick ends the cause; its return is shown again.
  joys.Present(1);
  Tick();
  joys.Unplug(1, 999);
  Tick();
  EXPECT_EQ(presenter.boxes.size(), 3u);

  // While a box is open nothing stacks on it, and a lasting cause shows once it is closed.
  joys.Present(1);
  Tick();
  presenter.showing = true;
  joys.Unplug(1);
  Tick();
  EXPECT_EQ(presenter.boxes.size(), 3u);
  presenter.showing = false;
  Tick();
  EXPECT_EQ(presenter.boxes.size(), 4u);
}

TEST_F(WindowTest, AwayJoystickIsShownOnceWhileTheOtherKeepsRelaying) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n"
                "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy02,Axs00,Joy02,Axs01,False,True\n");
  joys.joys[1].identity = {"ab", "", "Throttle"};
  Create();
  joys.Unplug(1);
  for (uint32_t x = 1000; x < 1005; ++x) {
    joys.joys[2].pos.x = x;
    Tick();
    EXPECT_EQ(window->FState().Analog(1), static_cast<int32_t>(x));
  }
  EXPECT_EQ(channel.Sends().size(), 5u) << "every tick that moved joystick 2 was sent";
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text, "The specified joystick is not connected to the system.\n"
                                     "Joystick 1 (Throttle) is not connected.");
  EXPECT_FALSE(presenter.boxes[0].blocking);
}

// Without a joystick shown the status area shows no figures, neither the controls' own names
// nor another joystick's numbers.
TEST_F(WindowTest, StatusLabelsAreEmptyWhileNoJoystickIsShown) {
  joys.joys[1].caps.manufacturer = 1133;
  joys.joys[1].caps.numAxes = 4;
  joys.joys[1].pos.x = 1234;
  joys.Unplug(0);
  Create();
  const auto labels = [this] {
    return QStringList{ui().lbManID->text(),     ui().lbProdID->text(), ui().lbAxisCount->text(),
                       ui().lbButtonCount->text(), ui().lbXPos->text(),  ui().lbVPos->text()};
  };
  Tick();
  EXPECT_EQ(labels(), QStringList({"", "", "", "", "", ""})) << "joystick 0 is chosen, and absent";
  const auto choose = [&](int id) {
    ui().cbJoyListSource->setCurrentIndex(id);
    window->cbJoyListSourceChange(ui().cbJoyListSource);
    Tick();
    window->grab(); // a frame
  };
  choose(1);
  EXPECT_EQ(ui().lbManID->text(), "1133");
  EXPECT_EQ(ui().lbAxisCount->text(), "4");
  EXPECT_EQ(ui().lbXPos->text(), "1234");
  choose(0);
  EXPECT_EQ(labels(), QStringList({"", "", "", "", "", ""}));
  choose(1);
  EXPECT_EQ(ui().lbXPos->text(), "1234") << "a joystick shown again shows all its figures";
}

// Without a joystick subsystem the service knows no device; the save then has nothing to
// replace the remembered table with.
TEST_F(WindowTest, ASaveWithoutAnyDeviceKeepsTheRememberedJoysticks) {
  WriteSettings("[Main]\n[Joysticks]\n3=ab,,Old Throttle\n5=cd,,Old Pedals\n");
  joys.deviceCount = 0;
  Create();
  ui().Button1->click();
  ASSERT_TRUE(presenter.boxes.empty());
  EXPECT_NE(ReadSettings().find("[Joysticks]\n3=ab,,Old Throttle\n5=cd,,Old Pedals\n"),
            std::string::npos)
      << ReadSettings();
}

// The device refuses its new shape: the status line says so, and choosing again retries.
TEST_F(WindowTest, AFailedReCreationOfTheVirtualJoystickIsShownAndRetried) {
  Create();
  const auto optionSends = [this] {
    int n = 0;
    for (const RecordedCall& call : channel.Sends()) n += call.code == VirtualJoyProtocol::kSetOptionsCode;
    return n;
  };
  ASSERT_TRUE(ui().lbVirtualJoyStatus->isHidden());
  channel.ioResult = false;
  channel.openFailure = "The virtual joystick could not be created through /dev/uinput: Device or resource busy.";
  window->ButtonPage().HatMode()->click();
  EXPECT_EQ(optionSends(), 1);
  EXPECT_FALSE(ui().lbVirtualJoyStatus->isHidden());
  EXPECT_TRUE(ui().lbVirtualJoyStatus->text().contains("Device or resource busy"))
      << ui().lbVirtualJoyStatus->text().toStdString();

  // Off and on again: both shapes are asked for, the last one succeeds.
  window->ButtonPage().HatMode()->click();
  channel.ioResult = true;
  window->ButtonPage().HatMode()->click();
  EXPECT_EQ(optionSends(), 3);
  EXPECT_TRUE(ui().lbVirtualJoyStatus->isHidden());
  window->ButtonPage().Axis(2)->click();
  window->ButtonPage().Axis(2)->click();
  EXPECT_EQ(optionSends(), 5) << "every change of shape is sent, as before";
}

TEST_F(WindowTest, RememberedJoysticksAreNamedWhileAbsentForgottenAndSaved) {
  WriteSettings("[Main]\n[Joysticks]\n3=ab,,Old Throttle\n5=cd,,Old Pedals\n");
  joys.joys[1].identity = {"ef", "serial:1", "Pad 1"};
  Create();
  EXPECT_EQ(joys.rememberCalls, 1);
  EXPECT_EQ(joys.remembered.size(), 2u);
  EXPECT_EQ(ui().cbJoyListSource->itemText(3), "ID 3 - Off (Old Throttle)")
      << "an absent joystick is named";
  EXPECT_EQ(ui().cbJoyListSource->itemText(4), "ID 4 - Off") << "an id without a joystick is not";

  const auto choose = [&](int id) {
    ui().cbJoyListSource->setCurrentIndex(id);
    window->cbJoyListSourceChange(ui().cbJoyListSource);
  };
  const struct {
    int id;
    const char* shown;
  } choices[] = {{3, "Not connected: Old Throttle"}, {1, ""}, {4, ""}, {5, "Not connected: Old Pedals"}};
  for (const auto& c : choices) {
    choose(c.id);
    EXPECT_EQ(ui().lbRemembered->text(), c.shown) << c.id;
    EXPECT_EQ(ui().pbForget->isEnabled(), *c.shown != '\0') << c.id;
  }

  choose(3);
  ui().pbForget->click();
  EXPECT_TRUE(joys.joys[3].identity.Empty());
  EXPECT_EQ(ui().lbRemembered->text(), "");
  EXPECT_FALSE(ui().pbForget->isEnabled());
  EXPECT_EQ(joys.joys[5].identity.name, "Old Pedals") << "forgetting one moves no other";
  EXPECT_TRUE(window->windowTitle().endsWith(" *")) << "a forget is unsaved until the save";

  ui().Button1->click();
  ASSERT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(window->windowTitle().endsWith(" *"));
  const std::string saved = ReadSettings();
  EXPECT_NE(saved.find("[Joysticks]\n1=ef,serial:1,Pad 1\n5=cd,,Old Pedals\n"), std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("Old Throttle"), std::string::npos) << saved;
}

TEST_F(WindowTest, ReturningJoystickClearsItsRememberedName) {
  WriteSettings("[Joysticks]\n0=ab,,Pad 0\n");
  OnlyPresent({1, 2});
  Create();
  Tick();
  EXPECT_EQ(ui().lbRemembered->text(), "Not connected: Pad 0");
  joys.Present(0);
  Tick();
  EXPECT_EQ(ui().lbRemembered->text(), "");
  EXPECT_FALSE(ui().pbForget->isEnabled());
}

TEST_F(WindowTest, TabFollowsTheColumns) {
  Create();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), ui().cbJoyListSource);

  QStringList expected;
  for (const char* kind : {"cb%1", "chb%1", "chb%1Inv"})
    for (const char* axis : {"X", "Y", "Z", "XRot", "YRot", "ZRot", "Slider1", "Slider2"})
      expected << QString(kind).arg(axis);
  expected << "pbClear" << "Button3" << "Button4" << "Button5" << "Button6" << "Button7"
           << "Button8" << "Button9";
  expected << "cbXid" << "cbYid" << "cbZid" << "cbXRotID" << "cbYRotID" << "cbZRotID"
           << "cbSlider1ID" << "cbSlider2ID";
  expected << "pbActive" << "Button1" << "sePollInterval" << "seSwitchThreshold"
           << "seIndicationCounter" << "eIndicationStep" << "pbButtons";
  expected << "cbProfile" << "eProfileName" << "pbRenameProfile" << "pbNewProfile"
           << "eProgram" << "pbShapes" << "pbLiveView" << "eStepButton" << "pbScanStep"
           << "cbJoyListSource"; // Delete is off with one profile, Clear without a step button

  QStringList visited;
  for (int i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // A spin edit's text field stands for the spin edit.
    if (focus && qobject_cast<TSpinEdit*>(focus->parentWidget())) focus = focus->parentWidget();
    visited << (focus ? focus->objectName() : QString("(none)"));
  }
  EXPECT_EQ(visited, expected) << visited.join(' ').toStdString();
}

} // namespace
} // namespace zorvan::test
