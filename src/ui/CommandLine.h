#pragma once
// The program's command line: --help, --version, --settings FILE and --minimized. Qt's own
// options (-platform, -style, ...) are taken by QApplication before this sees the arguments.
#include <QString>
#include <QStringList>

namespace zorvan {

struct CommandLine {
  enum Outcome { Run, ShowHelp, ShowVersion, Error };
  Outcome outcome = Run;
  QString settingsFile; // empty when not given
  bool minimized = false;
  QString text; // the help, the version or the error message, ready to print
};

// arguments as QCoreApplication::arguments() gives them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace zorvan
