#include "SettingsFile.h"

#include "Exception.h"
#include "FileSystem.h"
#include "IniFile.h"
#include "JoystickTable.h"
#include "MappingIni.h"
#include "TextFormats.h"

#include <climits>
#include <exception>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace zorvan {

namespace {
constexpr const char* Main = "Main";
constexpr int32_t DefaultPollInterval = 5;
constexpr int32_t DefaultSwitchThreshold = 5;
constexpr int32_t DefaultIndicationCounter = 30;
constexpr double DefaultIndicationStep = 0.2;
constexpr const char* Device = "Virtual Joystick";

bool SameKey(const std::string& a, const char* b) {
  size_t k = 0;
  for (; k < a.size() && b[k] != 0; ++k)
    if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
  return k == a.size() && b[k] == 0;
}

bool Listed(const TIniFile& ini, const char* key) {
  for (const std::string& listed : ini.ReadSection(Device))
    if (SameKey(listed, key)) return true;
  return false;
}

// The device's keys, each read on its own so that a bad one leaves the others as the file has
// them. Each throws EConvertError for a bad value.
constexpr const char* AxesKey = "Axes";
constexpr const char* OutputKey = "Output";
constexpr const char* DeviceKey = "Device";
constexpr const char* HideSticksKey = "HideSticks";

struct OutputName {
  VirtualJoyOutput output;
  const char* name;
};
constexpr OutputName OutputNames[] = {{VirtualJoyOutput::VJoy, "vJoy"}, {VirtualJoyOutput::PPJoy, "PPJoy"}};

const char* NameOf(VirtualJoyOutput output) {
  for (const OutputName& n : OutputNames)
    if (n.output == output) return n.name;
  return "";
}

uint8_t ReadAxes(const TIniFile& ini) {
  uint8_t axes = 0;
  for (const std::string& field : SplitFields(ini.ReadString(Device, AxesKey, ""))) {
    const bool named = field.size() == 5 && (field[0] == 'A' || field[0] == 'a') &&
                       (field[1] == 'X' || field[1] == 'x') && (field[2] == 'S' || field[2] == 's');
    const auto slot = named ? ParseInteger(std::string_view(field).substr(3)) : std::nullopt;
    if (!slot || *slot < 0 || *slot > 7)
      throw EConvertError("'" + field + "' in key Axes of [" + Device +
                          "] is not a virtual axis (Axs00 to Axs07)");
    axes = static_cast<uint8_t>(axes | 1u << *slot);
  }
  return axes;
}

std::optional<VirtualJoyOutput> ReadOutput(const TIniFile& ini) {
  if (!Listed(ini, OutputKey)) return std::nullopt;
  const std::string value = ini.ReadString(Device, OutputKey, "");
  for (const OutputName& n : OutputNames)
    if (SameKey(value, n.name)) return n.output;
  throw EConvertError("'" + value + "' in key Output of [" + Device +
                      "] is not a virtual joystick output (vJoy or PPJoy)");
}

std::optional<uint8_t> ReadVJoyDevice(const TIniFile& ini) {
  if (!Listed(ini, DeviceKey)) return std::nullopt;
  const std::string value = ini.ReadString(Device, DeviceKey, "");
  const auto number = ParseInteger(value);
  if (!number || *number < VirtualJoyOptions::kFirstVJoyDevice || *number > VirtualJoyOptions::kLastVJoyDevice)
    throw EConvertError("'" + value + "' in key Device of [" + Device + "] is not a vJoy device (" +
                        std::to_string(VirtualJoyOptions::kFirstVJoyDevice) + " to " +
                        std::to_string(VirtualJoyOptions::kLastVJoyDevice) + ")");
  return static_cast<uint8_t>(*number);
}

// Reads every key; the first that fails is kept in failure and named in failedKey, and the
// option it holds stays at its default.
VirtualJoyOptions ReadDeviceKeys(const TIniFile& ini, std::exception_ptr& failure, const char*& failedKey) {
  VirtualJoyOptions options;
  options.hatMode = ini.ReadBool(Device, "HatMode", false);
  options.hideSticks = ini.ReadBool(Device, HideSticksKey, false);
  const auto keep = [&](const char* key, auto read) {
    try {
      read();
    } catch (const EConvertError&) {
      if (failure) return;
      failure = std::current_exception();
      failedKey = key;
    }
  };
  if (Listed(ini, AxesKey)) keep(AxesKey, [&] { options.axes = ReadAxes(ini); });
  keep(OutputKey, [&] { options.output = ReadOutput(ini); });
  keep(DeviceKey, [&] { options.vjoyDevice = ReadVJoyDevice(ini); });
  return options;
}
} // namespace

VirtualJoyOptions ReadDeviceOptions(const TIniFile& ini) {
  std::exception_ptr failure;
  const char* key = nullptr;
  const VirtualJoyOptions options = ReadDeviceKeys(ini, failure, key);
  if (failure) std::rethrow_exception(failure);
  return options;
}

VirtualJoyOptions DeviceOptionsKeeping(const TIniFile& ini, std::exception_ptr* failure,
                                       std::string* failedKey) {
  std::exception_ptr first;
  const char* key = nullptr;
  const VirtualJoyOptions options = ReadDeviceKeys(ini, first, key);
  if (first && failure != nullptr) *failure = first;
  if (first && failedKey != nullptr) *failedKey = key;
  return options;
}

VirtualJoyOptions DeviceOptionsOf(const std::string& iniPath) {
  const TIniFile ini(iniPath);
  return DeviceOptionsKeeping(ini);
}

void WriteDeviceOptions(TIniFile& ini, const VirtualJoyOptions& options) {
  VirtualJoyOptions written = options;
  // The window shows neither the output nor the vJoy device: options that do not carry them
  // keep what the file has.
  if (!written.output || !written.vjoyDevice) {
    const VirtualJoyOptions inFile = DeviceOptionsKeeping(ini);
    if (!written.output) written.output = inFile.output;
    if (!written.vjoyDevice) written.vjoyDevice = inFile.vjoyDevice;
  }
  ini.EraseSection(Device);
  if (written.IsDefault()) return;
  if (!written.DefaultShape()) {
    ini.WriteBool(Device, "HatMode", written.hatMode);
    std::string axes;
    for (int32_t slot = 0; slot < 8; ++slot)
      if ((written.DeclaredAxes() & (1u << slot)) != 0)
        axes += (axes.empty() ? "Axs" : ",Axs") + TwoDigitId(slot);
    ini.WriteString(Device, AxesKey, axes);
  }
  if (written.output) ini.WriteString(Device, OutputKey, NameOf(*written.output));
  if (written.vjoyDevice) ini.WriteInteger(Device, DeviceKey, *written.vjoyDevice);
  // Written only when on, so that a file that never had it is saved as it was.
  if (written.hideSticks) ini.WriteBool(Device, HideSticksKey, true);
}

std::string SettingsPathFor(const std::string& executablePath) {
  const size_t dot = executablePath.rfind('.');
  const size_t folder = executablePath.find_last_of("\\/:");
  if (dot != std::string::npos && (folder == std::string::npos || dot > folder))
    return executablePath.substr(0, dot) + ".ini";
  return executablePath + ".ini";
}

int32_t ThresholdRawFor(int32_t percent) noexcept {
  // The product is taken in 32 bits, as the relay's arithmetic is; the wrap is spelt out.
  const auto product =
      static_cast<int32_t>(static_cast<uint32_t>(percent) * static_cast<uint32_t>(65535));
  // |product| / 100 always fits; nearbyint rounds an exact half to the even neighbour.
  return static_cast<int32_t>(std::nearbyint(static_cast<long double>(product) / 100.0L));
}

int32_t IndicationStepRawFor(long double percent) noexcept {
  const long double raw = std::nearbyint(percent * 65535.0L / 100.0L);
  if (std::isnan(raw)) return 0;
  if (raw >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
  if (raw <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(raw);
}

void LoadSettingsFile(const std::string& iniPath, char decimalSeparator, TzrvMapping& mapping,
                      GeneralControls& controls, RelayValues& derived, SettingsPlace* place,
                      ProfileSet* profiles) {
  TIniFile ini(iniPath, decimalSeparator);
  // A failure leaves out its own entry only: everything else is read and shown, so that the
  // next save writes it back.
  std::exception_ptr failure;
  try {
    if (profiles != nullptr)
      ReadProfiles(ini, *profiles, mapping, place);
    else
      LoadFromIni(mapping, ini, 0, place);
  } catch (...) {
    failure = std::current_exception();
  }

  controls.SetPollInterval(ini.ReadInteger(Main, "PollInterval", DefaultPollInterval));
  controls.SetSwitchThreshold(ini.ReadInteger(Main, "SwitchThreshold", DefaultSwitchThreshold));
  derived.thresholdRaw = ThresholdRawFor(controls.SwitchThreshold());
  controls.SetIndicationCounter(
      ini.ReadInteger(Main, "IndicationCounter", DefaultIndicationCounter));
  derived.indicationCount = controls.IndicationCounter();
  controls.SetIndicationStepText(
      FloatToText(ini.ReadFloat(Main, "IndicationStep", DefaultIndicationStep), decimalSeparator));
  derived.indicationStepRaw =
      IndicationStepRawFor(StrToFloat(controls.IndicationStepText(), decimalSeparator));
  std::exception_ptr deviceFailure;
  std::string deviceKey;
  controls.SetDeviceOptions(DeviceOptionsKeeping(ini, &deviceFailure, &deviceKey));
  if (deviceFailure && !failure) {
    failure = deviceFailure;
    if (place != nullptr) *place = {Device, deviceKey};
  }
  // A file that could not be read whole leaves the relay off: it runs only when asked.
  if (failure) std::rethrow_exception(failure);
  if (ini.ReadBool(Main, "Active", controls.Active())) controls.ToggleActive();
}

void SaveSettingsFile(const std::string& iniPath, char decimalSeparator, TzrvMapping& mapping,
                      GeneralControls& controls, RelayValues& derived, const JoyTable* joysticks,
                      const ProfileSet* profiles) {
  TIniFile ini(iniPath, decimalSeparator);
  ini.WriteInteger(Main, "Ver", 1);
  ini.WriteBool(Main, "Active", controls.Active());
  ini.WriteInteger(Main, "MappingCount", profiles != nullptr ? profiles->Count() : 1);
  ini.WriteInteger(Main, "ActiveMapping", profiles != nullptr ? profiles->active : 0);
  ini.WriteInteger(Main, "PollInterval", controls.PollInterval());
  ini.WriteInteger(Main, "SwitchThreshold", controls.SwitchThreshold());
  derived.thresholdRaw = ThresholdRawFor(controls.SwitchThreshold());
  ini.WriteInteger(Main, "IndicationCounter", controls.IndicationCounter());
  derived.indicationCount = controls.IndicationCounter();

  const std::string stepText = controls.IndicationStepText();
  // The message names the value; the field it came from goes on a line of its own.
  const auto stepFailed = [&stepText]() -> EConvertError {
    return EConvertError("'" + stepText + "' is not a valid floating point value.\n" +
                         "Field: " + kIndicationStepField);
  };
  const auto step = ParseFloat(stepText, decimalSeparator);
  if (!step) throw stepFailed();
  // A step beyond the 64-bit range could not be stored and read back.
  const auto stored = NarrowToDouble(*step);
  if (!stored) throw stepFailed();
  ini.WriteFloat(Main, "IndicationStep", *stored);
  derived.indicationStepRaw = IndicationStepRawFor(*step);

  if (profiles != nullptr)
    WriteProfiles(ini, *profiles, mapping);
  else
    SaveToIni(mapping, ini, 0);
  WriteDeviceOptions(ini, controls.DeviceOptions());
  if (joysticks != nullptr) WriteJoystickTable(ini, *joysticks);
  // Only a save that got this far changes the file, and then all of it at once.
  ini.UpdateFile();
}

std::string BackUpSettingsFile(const std::string& iniPath) {
  namespace fs = std::filesystem;
  std::error_code exists;
  if (!fs::exists(Utf8Path(iniPath), exists) && !exists) return std::string();
  const std::string backup = iniPath + ".bak";
  // A file that is there but cannot be read is not replaced without its copy.
  std::ifstream in(Utf8Path(iniPath), std::ios::binary);
  if (!in) throw EIniFileException(WriteFailureText(backup, "The settings file cannot be read"));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw EIniFileException(WriteFailureText(backup, "The settings file cannot be read"));
  // Replaced whole and flushed, so that an older copy is replaced whole or not at all.
  if (const auto failed = ReplaceFileDurably(backup, bytes, backup + ".new"))
    throw EIniFileException(WriteFailureText(backup, failed));
  return backup;
}

} // namespace zorvan
