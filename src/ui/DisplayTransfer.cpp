#include "DisplayTransfer.h"

#include <QByteArray>
#include <QtGlobal>

namespace zorvan {

void PreferPlainImageTransfer() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace zorvan
