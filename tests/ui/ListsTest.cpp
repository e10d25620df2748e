// The joystick lists as the window shows them: the rows' narrow lists, the program's own
// virtual joystick, a forgotten id; the away stick's empty bars; one font; the greyed target.
#include "WindowFixture.h"
#include "ClosedListText.h"
#include "TGauge.h"
#include "TfmButtons.h"
#include "VirtualJoyProtocol.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace zorvan::test {
namespace {

class ListsTest : public WindowFixture {
protected:
  void SetUp() override {
    OnlyPresent({0, 1, 2});
    joys.joys[0].caps.productName = "Thrustmaster T.16000M";
    joys.joys[1].caps.productName = "Thrustmaster TWCS Throttle";
    FakeJoy& own = joys.joys[2];
    own.caps.manufacturer = VirtualJoyProtocol::kVendor;
    own.caps.product = VirtualJoyProtocol::kProduct;
    own.caps.productName = VirtualJoyProtocol::kName;
  }
  void Choose(int id) {
    ui().cbJoyListSource->setCurrentIndex(id);
    window->cbJoyListSourceChange(ui().cbJoyListSource);
  }
  // Pixels of the list's navy text.
  static int NavyPixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int navy = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        navy += c.blue() > 0x60 && c.red() < 0x30 && c.green() < 0x30;
      }
    return navy;
  }
};

// Two sticks of one maker: the closed lists keep their place and tell them apart by the id and
// the end of the name; the popup and the hint show the whole item.
TEST_F(ListsTest, TheRowsNarrowListsShowAShortItemAndTheHintAndPopupTheWholeOne) {
  WriteSettings("[Mapping 0]\n0=Joy00,Axs00,Joy02,Axs00,False,True\n1=Joy01,Axs02,Joy02,Axs01,False,True\n");
  Create();
  ASSERT_TRUE(presenter.boxes.empty());
  QComboBox* stick = SourceJoy(0);
  QComboBox* throttle = SourceJoy(1);
  EXPECT_EQ(stick->geometry(), QRect(139, 24, 81, 21));
  EXPECT_EQ(stick->currentText(), "ID 0 - On: Thrustmaster T.16000M") << "the item itself is whole";

  QStyleOptionComboBox option;
  option.initFrom(throttle);
  const int room = throttle->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, throttle).width();
  for (QComboBox* list : {stick, throttle}) {
    const QString shown = ClosedText(list);
    EXPECT_LE(throttle->fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  }
  EXPECT_TRUE(ClosedText(stick).startsWith("0: ")) << ClosedText(stick).toStdString();
  EXPECT_TRUE(ClosedText(throttle).startsWith("1: "));
  EXPECT_TRUE(ClosedText(throttle).endsWith("le")) << ClosedText(throttle).toStdString();
  EXPECT_NE(ClosedText(stick).mid(3), ClosedText(throttle).mid(3));
  EXPECT_EQ(ClosedText(SourceJoy(2)), "") << "no selection, nothing shown";

  EXPECT_EQ(throttle->toolTip(), "Source Joy\nID 1 - On: Thrustmaster TWCS Throttle");
  EXPECT_EQ(SourceJoy(2)->toolTip(), "Source Joy");
  EXPECT_GT(throttle->view()->minimumWidth(),
            throttle->view()->fontMetrics().horizontalAdvance("ID 1 - On: Thrustmaster TWCS Throttle"));
  // A user's choice: the hint follows.
  throttle->setCurrentIndex(0);
  EXPECT_EQ(throttle->toolTip(), "Source Joy\nID 0 - On: Thrustmaster T.16000M");
  EXPECT_EQ(window->Form().Rows().rows[1].sourceJoy, 0);
}

// Chosen in a row's list, the program's own virtual joystick is refused and the list goes back.
TEST_F(ListsTest, TheOwnVirtualJoystickIsMarkedAndARowsListGoesBackFromIt) {
  Create();
  for (QComboBox* list : {ui().cbJoyListSource, ui().cbJoyListTarget, SourceJoy(0), window->ButtonPage().SourceJoy(0)})
    EXPECT_EQ(list->itemText(2), "ID 2 - On: Zorvan Virtual Joystick (Zorvan's own)") << list->objectName().toStdString();
  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), 2);
  SourceJoy(0)->setCurrentIndex(1);
  SourceJoy(0)->setCurrentIndex(2);
  EXPECT_EQ(SourceJoy(0)->currentIndex(), 1);
  EXPECT_EQ(window->Form().Rows().rows[0].sourceJoy, 1);
  window->ButtonPage().SourceJoy(5)->setCurrentIndex(2);
  EXPECT_EQ(window->ButtonPage().SourceJoy(5)->currentIndex(), -1);
  ASSERT_EQ(presenter.notices.size(), 2u);
  EXPECT_TRUE(presenter.notices[0].text.startsWith("This is Zorvan's own virtual joystick"));
}

// A forgotten id reads so in every list at once; an away stick leaves no bar filled.
TEST_F(ListsTest, ForgetRenamesTheIdEverywhereAndAnAwayStickShowsEmptyBars) {
  WriteSettings("[Main]\n[Joysticks]\n5=cd,,Old Pedals\n");
  joys.joys[0].pos.x = 40000;
  joys.joys[0].caps.xMax = 65535;
  Create();
  Tick();
  window->grab();
  EXPECT_FALSE(ui().GaugeX->Blank());
  EXPECT_GT(ui().GaugeX->PercentDone(), 0);

  Choose(5);
  for (TGauge* gauge : {ui().GaugeX, ui().GaugeV}) EXPECT_TRUE(gauge->Blank());
  Tick();
  window->grab();
  EXPECT_TRUE(ui().GaugeX->Blank()) << "no reading of the stick shown before";
  EXPECT_EQ(ui().lbXPos->text(), "");

  ui().pbForget->click();
  const std::vector<QComboBox*> lists = {ui().cbJoyListSource, ui().cbJoyListTarget, SourceJoy(3),
                                         window->ButtonPage().SourceJoy(15)};
  for (QComboBox* list : lists) EXPECT_EQ(list->itemText(5), "ID 5 - Off") << list->objectName().toStdString();
  EXPECT_EQ(ui().cbJoyListSource->currentIndex(), 5) << "the lists keep their selections";
  EXPECT_EQ(ui().cbJoyListTarget->currentIndex(), 2);

  Choose(0);
  Tick();
  window->grab();
  EXPECT_FALSE(ui().GaugeX->Blank());
  EXPECT_EQ(ui().lbXPos->text(), "40000");
}

// Both windows in the main window's face; the target list, always disabled, looks it.
TEST_F(ListsTest, OneFontInBothWindowsAndTheDisabledTargetListLooksDisabled) {
  Create();
  QLabel* pageLabel = window->ButtonPage().findChild<QLabel*>();
  ASSERT_NE(pageLabel, nullptr);
  const QFontInfo face(window->font());
  for (QWidget* widget : {static_cast<QWidget*>(pageLabel), static_cast<QWidget*>(window->ButtonPage().HatMode())}) {
    EXPECT_EQ(QFontInfo(widget->font()).family(), face.family());
    EXPECT_DOUBLE_EQ(QFontInfo(widget->font()).pointSizeF(), face.pointSizeF());
  }

  QComboBox* target = ui().cbJoyListTarget;
  ASSERT_FALSE(target->isEnabled());
  ASSERT_EQ(target->currentIndex(), 2);
  EXPECT_EQ(NavyPixels(target), 0) << "greyed, not navy";
  target->setEnabled(true);
  EXPECT_GT(NavyPixels(target), 0) << "navy while it could be used";
}

} // namespace
} // namespace zorvan::test
