#pragma once
// Termination requests from outside (SIGTERM from a session manager or `kill`, SIGINT from a
// terminal, SIGHUP when the terminal goes) end the program the way closing the window does, so
// that shutdown runs and the exit code is 0.
#include <QObject>

class QSocketNotifier;

namespace zorvan {

class CloseOnSignal : public QObject {
public:
  // Installs the handlers; when it cannot, the signals keep their default action.
  explicit CloseOnSignal(QObject* parent = nullptr);
  ~CloseOnSignal() override;
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

private:
  QSocketNotifier* notifier_ = nullptr;
};

} // namespace zorvan
