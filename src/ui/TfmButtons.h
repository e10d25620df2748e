#pragma once
// The button page: sixteen rows, one per virtual button (source joystick, source button or hat
// direction, Scan, Clear and a live indicator), and the Linux virtual joystick's own settings
// (hat mode and the axes it declares), then hiding the mapped sticks from other programs, the
// line that keeps SDL games and Proton off them, and the rule that hides chosen sticks for good. A face of the form model's button page: it shows the
// model's values and hands the user's edits to it; the model owns learning and the device.
#include "MappingRows.h"

#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace zorvan {

class MainForm;

class TfmButtons : public QWidget {
  Q_OBJECT

public:
  explicit TfmButtons(MainForm& form, QWidget* parent = nullptr);

  // The joystick lists' items, as the main window's lists have them.
  void SetJoystickItems(const QStringList& items);

  // The model's values; showing them is no edit.
  void ShowRows(const ButtonRows& rows);
  void ShowScanCaption(int row, const QString& caption);
  void ShowSdlIgnoreLine(const QString& line);
  // The sticks the hiding rule may name, their ticks, and what is installed.
  void ShowHideRule(const QStringList& sticks, const std::vector<bool>& chosen, bool installed,
                    const QString& state);

  // The model's learning, armed by a row's Scan.
  bool Scanning() const noexcept;

  // The live indicators: held virtual buttons are lit.
  void ShowHeld(int row, bool held);

  QComboBox* SourceJoy(int row) const { return widgets_[static_cast<size_t>(row)].joy; }
  QComboBox* Source(int row) const { return widgets_[static_cast<size_t>(row)].source; }
  QAbstractButton* Scan(int row) const { return widgets_[static_cast<size_t>(row)].scan; }
  QAbstractButton* Clear(int row) const { return widgets_[static_cast<size_t>(row)].clear; }
  QLabel* Held(int row) const { return widgets_[static_cast<size_t>(row)].held; }
  QCheckBox* HatMode() const { return hatMode_; }
  QCheckBox* Axis(int slot) const { return axes_[static_cast<size_t>(slot)]; }
  QCheckBox* HideSticks() const { return hideSticks_; }
  QLineEdit* SdlIgnoreLine() const { return sdlLine_; }
  QListWidget* HideRuleSticks() const { return ruleSticks_; }
  QAbstractButton* InstallRule() const { return installRule_; }
  QAbstractButton* RemoveRule() const { return removeRule_; }
  QLabel* HideRuleState() const { return ruleState_; }

private:
  struct RowWidgets {
    QComboBox* joy = nullptr;
    QComboBox* source = nullptr;
    QAbstractButton* scan = nullptr;
    QAbstractButton* clear = nullptr;
    QLabel* held = nullptr;
    bool lit = false;
  };
  VirtualJoyOptions ShownOptions() const;
  void ChooseShownOptions();
  // A user's command, unless the page is showing the model's values.
  template <class Command> void UserCommand(Command&& command);

  std::array<RowWidgets, kButtonRowCount> widgets_{};
  QCheckBox* hatMode_ = nullptr;
  std::array<QCheckBox*, 8> axes_{};
  QCheckBox* hideSticks_ = nullptr;
  QLineEdit* sdlLine_ = nullptr;
  QListWidget* ruleSticks_ = nullptr;
  QAbstractButton* installRule_ = nullptr;
  QAbstractButton* removeRule_ = nullptr;
  QLabel* ruleState_ = nullptr;
  MainForm& form_;
  bool showing_ = false;
};

} // namespace zorvan
