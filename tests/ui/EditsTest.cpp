// Nothing the user typed or stored is lost: a file that failed to load is kept, row edits reach
// the relay at once, unsaved changes are marked and asked about, and the window always closes.
#include "WindowFixture.h"
#include "ExampleSettings.h"
#include "TfmButtons.h"

#include <QApplication>
#include <QMessageBox>

#include <fstream>
#include <sstream>

namespace zorvan::test {
namespace {

class EditsTest : public WindowFixture {
protected:
  void SetUp() override {
    OnlyPresent({0, 1, 2});
    joys.joys[2].caps.manufacturer = 57005;
  }

  // What the user does: pick an item of a list.
  static void Pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string BackupPath() const { return SettingsPath() + ".bak"; }
  // Every close asks this; it counts the questions.
  void Answer(UnsavedAnswer answer) {
    window->SetUnsavedQuestion([this, answer] {
      ++questions;
      return answer;
    });
  }
  int questions = 0;
};

const char* const kBrokenFile = "[Main]\nPollInterval=10\n"
                                "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                                "1=Joy01,Axs01,Joy02,Axs01,True\n"
                                "2=Joy01,Axs02,Joy02,Axs02,False,True\n"
                                "[Switches 0]\n0=Joy01,Btn04,0,2\n";

TEST_F(EditsTest, AFailedLoadNamesTheFileAndEntry) {
  WriteSettings(kBrokenFile);
  Create();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text.toStdString(),
            "List index out of bounds (5)\nSettings file " + SettingsPath() +
                ", section [Mapping 0], key 1.");
  EXPECT_TRUE(presenter.boxes[0].blocking);
}

TEST_F(EditsTest, TheFirstSaveAfterAFailedLoadKeepsTheOldFileBesideIt) {
  WriteSettings(kBrokenFile);
  std::ofstream(BackupPath(), std::ios::binary) << "a backup from an earlier day";
  Create();
  presenter.boxes.clear();

  ui().eIndicationStep->setText("0.5");
  ui().Button1->click();
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(Read(BackupPath()), kBrokenFile);
  EXPECT_NE(ReadSettings(), kBrokenFile);
  ASSERT_EQ(presenter.notices.size(), 1u);
  EXPECT_TRUE(presenter.notices[0].text.contains(QString::fromStdString(BackupPath())))
      << presenter.notices[0].text.toStdString();

  // The file is the program's own now: later saves keep no copy and say nothing.
  const std::string first = ReadSettings();
  ui().eIndicationStep->setText("0.7");
  ui().Button1->click();
  EXPECT_EQ(Read(BackupPath()), kBrokenFile);
  EXPECT_NE(ReadSettings(), first);
  EXPECT_EQ(presenter.notices.size(), 1u);
}

TEST_F(EditsTest, ASaveAfterAGoodLoadKeepsNoCopy) {
  WriteSettings(test::kExampleSettingsFile);
  Create();
  ui().Button1->click();
  EXPECT_EQ(ReadSettings(), test::kExampleSettingsFile) << "loads and saves byte for byte";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(BackupPath())));
  EXPECT_TRUE(presenter.notices.empty());
}

TEST_F(EditsTest, AScanThatEndsWithoutLearningSaysScanAgain) {
  enum class End { ClearOtherRow, ScanOtherRow, JoystickFails };
  struct Case {
    const char* how;
    End end;
    size_t boxes; // a failure is reported
  };
  const Case cases[] = {{"Clear on another row", End::ClearOtherRow, 0},
                        {"Scan on another row", End::ScanOtherRow, 0},
                        {"the watched joystick fails", End::JoystickFails, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    joys.beforeGetPos = nullptr;
    joys.Present(1);
    Create();
    SourceJoy(1)->setCurrentIndex(1);
    ScanButton(1)->click();
    ASSERT_EQ(ScanButton(1)->text(), "Press");
    switch (c.end) {
    case End::ClearOtherRow: ClearButton(5)->click(); break;
    case End::ScanOtherRow:
      SourceJoy(4)->setCurrentIndex(0);
      ScanButton(4)->click();
      break;
    case End::JoystickFails:
      joys.beforeGetPos = [this](int32_t id, uint32_t flags) {
        if (id == 1 && flags == JOY_RETURNBUTTONS) joys.joys[1].result = JOYERR_UNPLUGGED;
      };
      Tick();
      break;
    }
    EXPECT_EQ(ScanButton(1)->text(), "Scan");
    EXPECT_EQ(presenter.boxes.size(), c.boxes);
    presenter.boxes.clear();
  }
  EXPECT_FALSE(window->FScanning) << "the failure ends learning rather than fail every tick";
}

// Learning needs a joystick to learn from: without a Source Joy, Scan says so and arms nothing.
TEST_F(EditsTest, AScanWithoutASourceJoySaysWhatToChoose) {
  Create();
  ScanButton(2)->click();
  EXPECT_EQ(ScanButton(2)->text(), "Scan");
  EXPECT_FALSE(window->FScanning);
  window->ButtonPage().Scan(4)->click();
  EXPECT_EQ(window->ButtonPage().Scan(4)->text(), "Scan");
  EXPECT_FALSE(window->ButtonPage().Scanning());
  ASSERT_EQ(presenter.notices.size(), 2u);
  for (const ShownBox& notice : presenter.notices)
    EXPECT_TRUE(notice.text.startsWith("Choose the row's Source Joy first")) << notice.text.toStdString();

  SourceJoy(2)->setCurrentIndex(1);
  ScanButton(2)->click();
  EXPECT_EQ(ScanButton(2)->text(), "Press") << "with a joystick chosen, Scan waits as before";
  EXPECT_EQ(presenter.notices.size(), 2u);
}

TEST_F(EditsTest, ARowEditReachesTheRelayWithoutSaveAndTheChangedRowPicksUp) {
  WriteSettings("[Main]\nActive=1\nSwitchThreshold=5\n[Mapping 0]\n"
                "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy01,Axs01,Joy02,Axs01,False,True\n");
  Create();
  const std::string file = ReadSettings();
  JoyPos& pos = joys.joys[1].pos;
  pos.x = 10000;
  pos.y = 20000;
  pos.z = 50000;
  Tick();
  ASSERT_EQ(window->FState().Analog(0), 10000);

  Pick(SourceAxis(0), 2); // Z, far from where X left the virtual axis
  pos.y = 21000;
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 10000) << "held until Z comes near";
  EXPECT_EQ(window->FState().Analog(1), 21000) << "the unchanged row runs on";
  pos.z = 12000; // within the threshold of 3277
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 12000);
  pos.z = 40000;
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 40000) << "picked up";

  InvertBox(1)->click();
  Tick();
  EXPECT_EQ(window->FState().Analog(1), 21000) << "an inverted Y would jump to 44535";
  ClearButton(1)->click();
  pos.y = 30000;
  Tick();
  EXPECT_EQ(window->FState().Analog(1), 21000) << "a cleared row drives nothing";
  EXPECT_EQ(ReadSettings(), file) << "nothing is written without Save";
}

TEST_F(EditsTest, UnsavedChangesAreMarkedAndAskedAboutOnClose) {
  WriteSettings(test::kExampleSettingsFile);
  struct Case {
    UnsavedAnswer answer;
    bool closes;
    bool saved;
  };
  for (const Case& c : {Case{UnsavedAnswer::Cancel, false, false},
                        Case{UnsavedAnswer::Discard, true, false},
                        Case{UnsavedAnswer::Save, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    questions = 0;
    Create();
    Answer(c.answer);
    window->show();
    EXPECT_EQ(window->windowTitle(), "Zorvan");
    InvertBox(0)->click();
    EXPECT_EQ(window->windowTitle(), "Zorvan *");
    InvertBox(0)->click();
    EXPECT_EQ(window->windowTitle(), "Zorvan") << "back as saved";
    ui().sePollInterval->SetValue(20);
    EXPECT_EQ(window->windowTitle(), "Zorvan *") << "general settings count too";
    InvertBox(0)->click();

    EXPECT_EQ(window->close(), c.closes);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(window->isVisible(), !c.closes);
    EXPECT_EQ(ReadSettings() != test::kExampleSettingsFile, c.saved);
    if (c.saved) {
      EXPECT_NE(ReadSettings().find("PollInterval=20\n"), std::string::npos);
      EXPECT_NE(ReadSettings().find("0=Joy01,Axs00,Joy02,Axs00,True,True"), std::string::npos);
      EXPECT_EQ(window->windowTitle(), "Zorvan");
    }
  }
}

TEST_F(EditsTest, ASaveThatFailsOnCloseKeepsTheWindowOpen) {
  Create();
  Answer(UnsavedAnswer::Save);
  window->show();
  ui().eIndicationStep->setText("abc");
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text,
            "'abc' is not a valid floating point value.\nField: Indication Step (%)");
}

TEST_F(EditsTest, WithoutChangesOrFromTheSystemTheCloseNeitherAsksNorSaves) {
  WriteSettings(test::kExampleSettingsFile);
  Create();
  Answer(UnsavedAnswer::Save);
  window->show();
  ui().Button1->click(); // a save is no change
  ASSERT_EQ(ReadSettings(), test::kExampleSettingsFile);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(questions, 0);

  Create();
  Answer(UnsavedAnswer::Save);
  window->show();
  InvertBox(0)->click();
  window->CloseFromSystem();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(ReadSettings(), test::kExampleSettingsFile);
}

TEST_F(EditsTest, ClosingWhileATicksBoxIsOpenEndsTheProgram) {
  WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  // The real boxes: it is their modality that decides whether the close gets through.
  TfmMain real(platform);
  real.show();
  joys.Unplug(1);
  real.Timer1Timer(&real.Timer1);
  const auto openBoxes = [&real] {
    int open = 0;
    for (QMessageBox* box : real.findChildren<QMessageBox*>()) open += box->isVisible() ? 1 : 0;
    return open;
  };
  ASSERT_EQ(openBoxes(), 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing blocks the main window";
  EXPECT_TRUE(real.close());
  EXPECT_EQ(openBoxes(), 0) << "no window is left to keep the program running";
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top->isVisible());
}

TEST_F(EditsTest, TheWindowKeepsTheSizeItWasLaidOutFor) {
  Create();
  window->show();
  const QSize size = window->size();
  EXPECT_EQ(window->minimumSize(), size);
  EXPECT_EQ(window->maximumSize(), size);
}

} // namespace
} // namespace zorvan::test
