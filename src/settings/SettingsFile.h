#pragma once
// The settings halves of loading and saving: the "Main" keys, the store's two sections and
// the run-time values derived from the general settings.
#include "IniFile.h"
#include "JoystickService.h"
#include "MappingIni.h"
#include "Profiles.h"
#include "RelayPhase.h"
#include "UzrvMapping.h"

#include <cstdint>
#include <exception>
#include <string>

namespace zorvan {

// The executable's path with its extension replaced by ".ini" (or ".ini" appended).
std::string SettingsPathFor(const std::string& executablePath);

// The pickup threshold in axis units for a percentage: v * 65535 in 32 bits, / 100, rounded
// half to even (5 -> 3277, 10 -> 6554, 30 -> 19660).
int32_t ThresholdRawFor(int32_t percent) noexcept;
// The indication step in axis units for a percentage, in extended precision and rounded half
// to even (0.2 -> 131, -1 -> -655); held within the 32-bit range.
int32_t IndicationStepRawFor(long double percent) noexcept;

// The window's general-settings controls, as the settings code sees them. The window applies
// its controls' own rules: a spin edit clamps a value set into it to its range, and reads text
// that is not a whole number as its minimum.
class GeneralControls {
public:
  virtual ~GeneralControls() = default;
  virtual void SetPollInterval(int32_t value) = 0;
  virtual int32_t PollInterval() = 0;
  virtual void SetSwitchThreshold(int32_t value) = 0;
  virtual int32_t SwitchThreshold() = 0;
  virtual void SetIndicationCounter(int32_t value) = 0;
  virtual int32_t IndicationCounter() = 0;
  virtual void SetIndicationStepText(const std::string& text) = 0;
  virtual std::string IndicationStepText() = 0;
  virtual bool Active() = 0;
  // The relay's on/off toggle (it also restarts the tick timer).
  virtual void ToggleActive() = 0;
  // The virtual joystick's own settings: hat mode and the axes it declares, and on Windows
  // the output and the vJoy device (the window shows neither; see WriteDeviceOptions).
  virtual void SetDeviceOptions(const VirtualJoyOptions& options) = 0;
  virtual VirtualJoyOptions DeviceOptions() = 0;
};

// The caption of the field whose text a save converts, named when the conversion fails.
inline constexpr const char* kIndicationStepField = "Indication Step (%)";

// The virtual joystick's section of the settings file: HatMode and Axes (the shape), Output
// (vJoy or PPJoy, Windows only), Device (the vJoy device, 1 to 16) and HideSticks (written
// only when on). Default options are
// stored as no section at all, and Output and Device only when the file had them or they were
// set, so a file that does not use them is what it always was. Options without Output or
// Device keep the file's (the window shows neither).
VirtualJoyOptions ReadDeviceOptions(const TIniFile& ini);
void WriteDeviceOptions(TIniFile& ini, const VirtualJoyOptions& options);
// The options a load gives, without its message: a bad key leaves its option at the default
// and keeps the others. failure, when given, takes the first error that was passed over, and
// failedKey the name of its key.
VirtualJoyOptions DeviceOptionsKeeping(const TIniFile& ini, std::exception_ptr* failure = nullptr,
                                       std::string* failedKey = nullptr);
// The same for the file at iniPath (the default options where there is no file).
VirtualJoyOptions DeviceOptionsOf(const std::string& iniPath);

// Reads the settings file at iniPath into the (fresh, empty) store, the controls and the
// derived values. With profiles, every profile is read (the one in use into mapping). An
// entry that fails is left out and everything else is read, the general values and the
// device's options included; the first failure is then thrown, place (when given) naming its
// entry, and the relay is left off.
void LoadSettingsFile(const std::string& iniPath, char decimalSeparator, TzrvMapping& mapping,
                      GeneralControls& controls, RelayValues& derived,
                      SettingsPlace* place = nullptr, ProfileSet* profiles = nullptr);

// Copies the file at iniPath byte for byte to iniPath + ".bak", replacing an older copy, and
// returns the copy's path; returns an empty text when there is no file. The copy is flushed
// to the disk before it replaces the older one. Throws EIniFileException (WriteFailureText of
// the copy's path) when the copy cannot be made; an older copy then stays as it was.
std::string BackUpSettingsFile(const std::string& iniPath);

// Writes the general values and the (rebuilt, sorted) store to iniPath and recomputes the
// derived values. With joysticks, the "Joysticks" section is replaced by that table (and
// left out when it is empty); without, the section stays as the file has it. With profiles,
// mapping is the one in use and every profile is written.
void SaveSettingsFile(const std::string& iniPath, char decimalSeparator, TzrvMapping& mapping,
                      GeneralControls& controls, RelayValues& derived,
                      const JoyTable* joysticks = nullptr, const ProfileSet* profiles = nullptr);

} // namespace zorvan
