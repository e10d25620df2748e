#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace zorvan {

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Merges several game controllers into one virtual joystick.\n\n"
      "The settings file is the executable's path with its extension replaced by .ini where "
      "that folder is writable and either is outside the system's folders (/usr, /opt, ...) or "
      "already holds that file, otherwise $XDG_CONFIG_HOME/zorvan/zorvan.ini (by default "
      "~/.config/zorvan/zorvan.ini).\n\n"
      "Qt's own options, such as -platform or -style, are accepted too."));
  // Not addHelpOption(): its --help-all needs process(), which would exit on its own.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and end."));
  parser.addOption(help);
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption settings(QStringLiteral("settings"),
                                    QStringLiteral("Read and write the settings in <file> instead."),
                                    QStringLiteral("file"));
  const QCommandLineOption minimized(
      QStringLiteral("minimized"),
      QStringLiteral("Start with the window minimized, or hidden in the system tray where the "
                     "desktop has one."));
  const QCommandLineOption hideRule(
      QStringLiteral("hide-rule"),
      QStringLiteral("Print the udev rule that hides the remembered joysticks from games, and end. "
                     "Nothing is installed."));
  parser.addOption(settings);
  parser.addOption(minimized);
  parser.addOption(hideRule);

  CommandLine result;
  if (!parser.parse(arguments)) {
    result.outcome = CommandLine::Error;
    result.text = parser.errorText() + QStringLiteral("\nTry --help.");
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.outcome = CommandLine::Error;
    result.text = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first() +
                  QStringLiteral("\nTry --help.");
    return result;
  }
  if (parser.isSet(help)) {
    result.outcome = CommandLine::ShowHelp;
    if (QCoreApplication::instance() == nullptr) return result;
    // The usage line names the program, not the folder it was started from.
    result.text = parser.helpText();
    // (Qt takes the name from the application's own arguments.)
    const QString started = QCoreApplication::arguments().value(0);
    if (!arguments.isEmpty() && !started.isEmpty())
      result.text.replace(QStringLiteral("Usage: ") + started,
                          QStringLiteral("Usage: ") + QFileInfo(arguments.first()).fileName());
    return result;
  }
  if (parser.isSet(version)) {
    result.outcome = CommandLine::ShowVersion;
    result.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                  QCoreApplication::applicationVersion() + QLatin1Char('\n');
    return result;
  }
  result.settingsFile = parser.value(settings);
  result.minimized = parser.isSet(minimized);
  if (parser.isSet(hideRule)) result.outcome = CommandLine::PrintHideRule;
  return result;
}

QStringList WithoutToolkitOptions(const QStringList& arguments) {
  // Those of QGuiApplication, its X11 platform and QApplication (Qt 6) that take a value...
  static const QStringList valued = {
      QStringLiteral("-platform"),      QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
      QStringLiteral("-plugin"),        QStringLiteral("-qwindowgeometry"),    QStringLiteral("-geometry"),
      QStringLiteral("-qwindowtitle"),  QStringLiteral("-title"),              QStringLiteral("-qwindowicon"),
      QStringLiteral("-icon"),          QStringLiteral("-session"),            QStringLiteral("-style"),
      QStringLiteral("-stylesheet"),    QStringLiteral("-display"),            QStringLiteral("-name"),
      QStringLiteral("-visual"),        QStringLiteral("-qmljsdebugger")};
  // ... and those that stand alone.
  static const QStringList flags = {QStringLiteral("-reverse"), QStringLiteral("-testability"),
                                    QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
                                    QStringLiteral("-dograb"), QStringLiteral("-sync")};
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
      kept.append(argument);
      continue;
    }
    // Qt reads "--platform" as "-platform".
    const QString option = argument.startsWith(QStringLiteral("--")) ? argument.mid(1) : argument;
    if (flags.contains(option)) continue;
    if (valued.contains(option)) {
      ++i; // its value
      continue;
    }
    // Three take their value after "=" as well.
    if (option.startsWith(QStringLiteral("-style=")) || option.startsWith(QStringLiteral("-stylesheet=")) ||
        option.startsWith(QStringLiteral("-qmljsdebugger=")))
      continue;
    kept.append(argument);
  }
  return kept;
}

} // namespace zorvan
