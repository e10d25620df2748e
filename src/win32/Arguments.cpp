#include "Arguments.h"

namespace zorvan::win32 {

namespace {
std::string Help(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "Merges several game controllers into one virtual joystick.\n\n"
         "The settings file is the executable's path with its extension replaced by .ini where "
         "that folder is writable and either is outside Program Files and the Windows folder or "
         "already holds that file, otherwise %APPDATA%\\Zorvan\\zorvan.ini.\n\n"
         "Options:\n"
         "  -h, --help         Show this help and end.\n"
         "  -v, --version      Displays version information.\n"
         "  --settings <file>  Read and write the settings in <file> instead.\n"
         "  --minimized        Start with the window minimized, or hidden in the notification\n"
         "                     area.\n";
}

Arguments Failed(const std::string& why) {
  Arguments a;
  a.outcome = Arguments::Error;
  a.text = why + "\nTry --help.";
  return a;
}
} // namespace

Arguments ParseArguments(const std::vector<std::string>& arguments, const std::string& programName,
                         const std::string& version) {
  Arguments result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "--help" || arg == "/?") {
      result.outcome = Arguments::ShowHelp;
      result.text = Help(programName);
      return result;
    }
    if (arg == "-v" || arg == "--version") {
      result.outcome = Arguments::ShowVersion;
      result.text = "zorvan " + version + "\n";
      return result;
    }
    if (arg == "--minimized") {
      result.minimized = true;
    } else if (arg == "--settings") {
      if (i + 1 >= arguments.size()) return Failed("Missing value after '--settings'.");
      result.settingsFile = arguments[++i];
    } else if (arg.rfind("--settings=", 0) == 0) {
      result.settingsFile = arg.substr(11);
    } else if (arg.rfind("-", 0) == 0) {
      return Failed("Unknown option '" + arg + "'.");
    } else {
      return Failed("Unexpected argument: " + arg);
    }
  }
  return result;
}

} // namespace zorvan::win32
