// The live view in the Qt window: the strip's Output button opens it, and while it is seen it
// shows what the virtual joystick was last sent, with each row's state, at the display's pace.
#include "WindowFixture.h"

#include "TGauge.h"
#include "TfmLiveView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zorvan::test {
namespace {

class LiveViewWindowTest : public WindowFixture {
protected:
  JoyPos& pos() { return joys.joys[1].pos; }
  TfmLiveView& live() { return window->LiveView(); }
};

TEST_F(LiveViewWindowTest, TheOutputButtonOpensAViewThatFollowsTheVirtualJoystick) {
  WriteSettings("[Main]\nActive=1\nSwitchThreshold=5\nIndicationCounter=2\nIndicationStep=1\n"
                "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                "1=Joy01,Axs01,Joy02,Axs06,False,False\n2=Joy01,Axs01,Joy02,Axs07,False,False\n"
                "[Switches 0]\n0=Joy01,Btn04,0,1,2\n[Buttons 0]\n3=Joy01,Btn00\n");
  Create();
  ASSERT_TRUE(presenter.boxes.empty()) << presenter.boxes[0].text.toStdString();
  window->show();
  ASSERT_FALSE(live().isVisible());
  QPushButton* output = window->ProfileBar().liveView;
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text(), "Output");
  QTest::mouseClick(output, Qt::LeftButton);
  ASSERT_TRUE(live().isVisible());
  EXPECT_EQ(live().windowTitle(), "Virtual Joystick Output");
  EXPECT_TRUE(live().Frames.isActive()) << "frames run while the view is seen";

  pos().x = 12345;
  pos().y = 20000;
  pos().buttons = 1u;
  Tick();
  // The view's own frames carry the figures over, without a call from the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return live().Value(0)->text() == "12345"; }, 30000));
  EXPECT_EQ(live().State(0)->text(), "On");
  EXPECT_EQ(live().Gauge(0)->Progress(), 12345);
  EXPECT_EQ(live().Value(6)->text(), "20000");
  EXPECT_EQ(live().State(6)->text(), "On");
  EXPECT_EQ(live().State(7)->text(), "Off");
  EXPECT_EQ(live().State(2)->text(), "") << "no row maps Z";
  EXPECT_EQ(live().Button(3)->text(), QString::fromUtf8("\u25CF"));
  EXPECT_EQ(live().Button(0)->text(), QString::fromUtf8("\u25CB"));
  EXPECT_FALSE(live().Hat()->isVisible()) << "no hat without hat mode";
  EXPECT_EQ(live().Sending()->text(), "The relay is on: the game sees these values.");

  // The switch: the Dial indicates from 0 by 655 a tick, then waits for pickup.
  pos().buttons = 1u << 4;
  Tick();
  live().ShowFrame();
  EXPECT_EQ(live().Value(7)->text(), "655");
  EXPECT_EQ(live().State(7)->text(), "Indicating");
  EXPECT_EQ(live().State(6)->text(), "Off");
  Tick();
  live().ShowFrame();
  EXPECT_EQ(live().State(7)->text(), "Waiting for pickup");
  pos().y = 1000;
  Tick();
  live().ShowFrame();
  EXPECT_EQ(live().Value(7)->text(), "1000");
  EXPECT_EQ(live().State(7)->text(), "On");

  live().close();
  EXPECT_FALSE(live().Frames.isActive()) << "no frames for a view nobody sees";
  EXPECT_TRUE(window->isVisible()) << "closing the view leaves the window";
}

} // namespace
} // namespace zorvan::test
