#pragma once
// The program's command line: --help, --version, --settings FILE, --minimized and --hide-rule. Qt's own
// options (-platform, -style, ...) are taken by QApplication before this sees the arguments.
#include <QString>
#include <QStringList>

namespace zorvan {

struct CommandLine {
  enum Outcome { Run, ShowHelp, ShowVersion, PrintHideRule, Error };
  Outcome outcome = Run;
  QString settingsFile; // empty when not given
  bool minimized = false;
  QString text; // the help, the version or the error message, ready to print
};

// arguments as QCoreApplication::arguments() gives them, the program's name first. The help's
// text needs the application (its name); without one only the outcome is told.
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments without the options that QApplication takes for itself (-platform, -style,
// -display, ...; with one dash or two, and their values), as it would take them out. Judged on
// what is left, a command line is wrong or asks for a text before any window system is
// touched, so that a start without a display answers as one with it.
QStringList WithoutToolkitOptions(const QStringList& arguments);

} // namespace zorvan
