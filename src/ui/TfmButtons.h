#pragma once
// The button page: sixteen rows, one per virtual button (source joystick, source button or hat
// direction, Scan, Clear and a live indicator), and the Linux virtual joystick's own settings
// (hat mode and the axes it declares). It only moves values between its widgets and ButtonRows;
// the main window owns the store, the learning and the device.
#include "MappingRows.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;

namespace zorvan {

class TfmButtons : public QWidget {
  Q_OBJECT

public:
  explicit TfmButtons(QWidget* parent = nullptr);

  // The joystick lists' items, as the main window's lists have them.
  void SetJoystickItems(const QStringList& items);

  ButtonRows Rows() const;
  void ShowRows(const ButtonRows& rows);

  // Learning, armed by a row's Scan and ended by Learned or that row's (or any) Clear.
  bool Scanning() const noexcept { return scanRow_ >= 0; }
  int ScanRow() const noexcept { return scanRow_; }
  int32_t ScanJoy() const noexcept { return scanJoy_; }
  void Learned(int32_t sourceItem);
  // Learning ends without a result (another profile is shown).
  void EndLearning() { StopScanning(); }

  // The live indicators: held virtual buttons are lit.
  void ShowHeld(int row, bool held);

  QComboBox* SourceJoy(int row) const { return widgets_[static_cast<size_t>(row)].joy; }
  QComboBox* Source(int row) const { return widgets_[static_cast<size_t>(row)].source; }
  QAbstractButton* Scan(int row) const { return widgets_[static_cast<size_t>(row)].scan; }
  QAbstractButton* Clear(int row) const { return widgets_[static_cast<size_t>(row)].clear; }
  QLabel* Held(int row) const { return widgets_[static_cast<size_t>(row)].held; }
  QCheckBox* HatMode() const { return hatMode_; }
  QCheckBox* Axis(int slot) const { return axes_[static_cast<size_t>(slot)]; }

signals:
  // A row was edited, cleared or learned.
  void rowsEdited();
  // Scan was clicked on a row without a Source Joy: there is nothing to learn from.
  void scanNeedsJoystick();
  // The hat mode or the choice of axes was changed by the user.
  void deviceOptionsEdited();

private:
  struct RowWidgets {
    QComboBox* joy = nullptr;
    QComboBox* source = nullptr;
    QAbstractButton* scan = nullptr;
    QAbstractButton* clear = nullptr;
    QLabel* held = nullptr;
    bool lit = false;
  };
  void ScanClicked(int row);
  void ClearClicked(int row);
  void StopScanning();

  std::array<RowWidgets, kButtonRowCount> widgets_{};
  QCheckBox* hatMode_ = nullptr;
  std::array<QCheckBox*, 8> axes_{};
  int scanRow_ = -1;
  int32_t scanJoy_ = -1;
  bool showing_ = false; // ShowRows is not an edit
};

} // namespace zorvan
