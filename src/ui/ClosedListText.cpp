#include "ClosedListText.h"

#include "Elision.h"
#include "FormTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

namespace zorvan {

namespace {

constexpr int kShortTextRole = Qt::UserRole + 1;
constexpr const char* kBaseHint = "zorvanBaseHint";

// The label of a closed list is drawn with the short text; everything else as the style does.
class ShortLabelStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* list = qobject_cast<const QComboBox*>(widget);
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (element == CE_ComboBoxLabel && list != nullptr && combo != nullptr) {
      QStyleOptionComboBox shown = *combo;
      shown.currentText = ClosedText(list);
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// One for every list, living as long as the application: a style must outlive its widgets.
QStyle* SharedStyle() {
  static QPointer<ShortLabelStyle> style;
  if (style.isNull()) {
    // Over the style the rest of the window has (a -style option included), not the default.
    style = new ShortLabelStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(QCoreApplication::instance());
  }
  return style.data();
}

void ShowHint(QComboBox* list) {
  const QString base = list->property(kBaseHint).toString();
  list->setToolTip(QString::fromStdString(
      texts::HintWithItem(base.toStdString(), list->currentText().toStdString())));
}

} // namespace

void ShowShortItemsWhileClosed(QComboBox* list) {
  list->setProperty(kBaseHint, list->toolTip());
  list->setStyle(SharedStyle());
  QObject::connect(list, &QComboBox::currentIndexChanged, list, [list] { ShowHint(list); });
  ShowHint(list);
}

void SetShortItems(QComboBox* list, const QStringList& shortTexts) {
  for (int i = 0; i < list->count() && i < shortTexts.size(); ++i)
    list->setItemData(i, shortTexts[i], kShortTextRole);
  ShowHint(list);
  list->update();
}

QString ClosedText(const QComboBox* list) {
  const QVariant shortText = list->currentData(kShortTextRole);
  if (!shortText.isValid()) return list->currentText();
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = false;
  option.frame = list->hasFrame();
  // The style draws the label one pixel inside its field on either side.
  const int room =
      list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width() - 2;
  const QFontMetrics metrics(list->font());
  return QString::fromStdString(ElideMiddle(shortText.toString().toStdString(), room, [&](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  }));
}

} // namespace zorvan
