// The shape page in the Qt window: the strip's Shapes button opens it; its controls edit the
// chosen row's shape, the plot draws what the model made, and the dot follows the stick.
#include "WindowFixture.h"

#include "TfmShapes.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zorvan::test {
namespace {

namespace page = shape_page;

// Works the page through its real controls and checks each edit where it lands: in the controls'
// text, in the row the window's form holds, and in the plot. Open must run first, because it
// writes the settings, creates the window and clicks the button that shows the page. Pick and Type
// then act as the user would, and pos() moves joystick 1, the source of both mapped rows. Some
// checks wait for the page's own frames, so they poll until the dot or a button's text has
// changed.
class ShapesWindowTest : public WindowFixture {
protected:
  JoyPos& pos() { return joys.joys[1].pos; }
  TfmShapes& shapes() { return window->ShapePage(); }
  void Pick(page::Index list, int item) {
    QComboBox* box = shapes().List(list);
    box->setCurrentIndex(item);
    // QComboBox sends activated only for a user's own choice, so setCurrentIndex alone would not
    // count as one.
    emit box->activated(item);
  }
  void Type(page::Index edit, const QString& text) {
    // As a paste: one edit (typed key by key, "1.5" passes through a good "1").
    QLineEdit* field = shapes().Edit(edit);
    field->setText(text);
    // QLineEdit::setText sends textChanged but not textEdited, which marks a user's edit.
    emit field->textEdited(text);
  }
  const MappingRow& Row(int r) { return window->Form().Rows().rows[static_cast<size_t>(r)]; }

  void Open() {
    // Two rows from joystick 1, X and Y, not inverted and switched on; neither record names a
    // shape, so row 0 starts plain.
    WriteSettings("[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                  "1=Joy01,Axs01,Joy02,Axs01,False,True\n");
    Create();
    ASSERT_TRUE(presenter.boxes.empty()) << presenter.boxes[0].text.toStdString();
    window->show();
    QPushButton* button = window->ProfileBar().shapes;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Shapes");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(shapes().isVisible());
  }
};

TEST_F(ShapesWindowTest, ThePageEditsTheRowsShapeAndThePlotFollowsTheStick) {
  Open();
  EXPECT_EQ(shapes().windowTitle(), "Axis Shapes");
  EXPECT_TRUE(shapes().Frames.isActive()) << "frames run while the page is seen";
  EXPECT_EQ(shapes().List(page::kRow)->currentText(), "X Axis");
  EXPECT_EQ(shapes().Edit(page::kDeadLow)->text(), "0");
  EXPECT_FALSE(shapes().Edit(page::kExpo)->isEnabled()) << "no curve: no k";

  // With the old "0" selected, the first key replaces it; otherwise the keys would be added to it.
  shapes().Edit(page::kDeadLow)->selectAll();
  QTest::keyClicks(shapes().Edit(page::kDeadLow), "10");
  ASSERT_TRUE(Row(0).shape);
  // The row keeps tenths of a percent: 10% is 100.
  EXPECT_EQ(Row(0).shape->Dead.Low, 100);
  EXPECT_EQ(window->windowTitle(), "Zorvan *");
  // 10% of the plot's 200 units is a band from 0 to 20.
  EXPECT_EQ(shapes().PlotView()->Plot().bands, (std::vector<PlotBand>{{0, 20}}));

  Pick(page::kCurve, static_cast<int>(TCurveKind::Expo));
  EXPECT_TRUE(shapes().Edit(page::kExpo)->isEnabled());
  Type(page::kExpo, "1.5");
  EXPECT_EQ(shapes().Label(page::kFault)->text(), "k: type a number from -1 to 1 with at most three decimals, such as 0.3.");
  EXPECT_EQ(Row(0).shape->Expo, 0) << "a bad k is not applied";
  Type(page::kExpo, "0.5");
  EXPECT_EQ(shapes().Label(page::kFault)->text(), "");
  // k is kept in thousandths: 0.5 becomes 500.
  EXPECT_EQ(Row(0).shape->Expo, 500);

  // The page's own frames move the dot, without a call from the test.
  pos().x = 65535;
  ASSERT_TRUE(QTest::qWaitFor([&] { return shapes().PlotView()->Dot().shown && shapes().PlotView()->Dot().input == 65535; }, 30000));
  // Full input is the right edge and full output is y = 0, as y grows downwards. The low deadzone
  // and the curve leave the top end in place.
  EXPECT_EQ(shapes().PlotView()->Dot().at, (PlotPoint{kPlotSide, 0}));
  EXPECT_EQ(shapes().Label(page::kLive)->text(), "In 65535  Out 65535");
  Tick();
  EXPECT_EQ(window->FState().Analog(0), 65535);

  // Copy to rows: the ticked rows take the shape; the row shown cannot be ticked.
  EXPECT_FALSE(shapes().Check(static_cast<page::Index>(page::kCopyFirst + 0))->isEnabled());
  shapes().Check(static_cast<page::Index>(page::kCopyFirst + 1))->setChecked(true);
  QTest::mouseClick(shapes().Button(page::kCopy), Qt::LeftButton);
  EXPECT_EQ(Row(1).shape, Row(0).shape);
  // Choosing row 1 fills the controls from its shape, so the copied 500 reads "0.5" again.
  Pick(page::kRow, 1);
  EXPECT_EQ(shapes().Edit(page::kExpo)->text(), "0.5");
  EXPECT_EQ(shapes().List(page::kCurve)->currentText(), "Expo");

  shapes().close();
  EXPECT_FALSE(shapes().Frames.isActive()) << "no frames for a page nobody sees";
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ShapesWindowTest, APointDraggedOnThePlotMovesInTheRowAndItsField) {
  Open();
  Pick(page::kCurve, static_cast<int>(TCurveKind::Points));
  Type(page::kPoints, "0:0 50:30 100:100");
  // Point 50:30 on a side of 200: x is 50% = 100, and y is 200 less 30% (60) = 140.
  ASSERT_EQ(shapes().PlotView()->Plot().handles[1], (PlotPoint{100, 140}));
  TShapePlot* plot = shapes().PlotView();
  // The widget's places are the plot's plus its one-unit border.
  QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(102, 142));
  // A move has no button as its cause but carries the left one as held, which tells a drag from a
  // plain move.
  QMouseEvent move(QEvent::MouseMove, QPointF(61, 101), plot->mapToGlobal(QPointF(61, 101)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(plot, &move);
  QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(61, 101));
  // The release at (61, 101) is (60, 100) on the plot: 60 of 200 is 30%, and 200 - 100 = 100 of
  // 200 is 50%.
  EXPECT_EQ(shapes().Edit(page::kPoints)->text(), "0:0 30:50 100:100");
  ASSERT_TRUE(Row(0).shape);
  EXPECT_EQ(Row(0).shape->Points[1], (TCurvePoint{300, 500}));
  EXPECT_EQ(plot->Plot().handles[1], (PlotPoint{60, 100}));
}

TEST_F(ShapesWindowTest, ScanLearnsTheSecondSourceByMovement) {
  Open();
  Pick(page::kSecondJoy, 1);
  QAbstractButton* scan = shapes().Button(page::kScanSecond);
  QTest::mouseClick(scan, Qt::LeftButton);
  EXPECT_EQ(scan->text(), "Move");
  pos().r = 0;
  // Called by hand while r is still 0, so that the later 40000 counts as movement and not as the
  // starting place.
  shapes().ShowFrame(); // where the axes start
  pos().r = 40000;
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan->text() == "Scan"; }, 30000));
  EXPECT_TRUE(shapes().Check(page::kSecond)->isChecked());
  EXPECT_EQ(shapes().List(page::kSecondAxis)->currentText(), "R");
  ASSERT_TRUE(Row(0).shape && Row(0).shape->Second);
  // R is the fourth of X, Y, Z, R, U, V, so its index is 3.
  EXPECT_EQ(Row(0).shape->Second->SourceAxis, 3);
}

} // namespace
} // namespace zorvan::test
