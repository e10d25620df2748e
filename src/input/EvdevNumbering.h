#pragma once
// What SDL2 (2.26, its Linux joystick backend) makes of a kernel event device, computed from the
// device's capabilities without SDL: whether it is a joystick, its name and GUID, and the order
// of its axes, buttons and hats. Stored settings keep naming sticks and inputs by these, so the
// rules here must stay SDL's, quirks included.
#include <linux/input.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan {

// SDL's hat bits.
constexpr uint8_t kSdlHatUp = 1, kSdlHatRight = 2, kSdlHatDown = 4, kSdlHatLeft = 8;

// SDL's hat bits as the multimedia service reports the hat: hundredths of a degree clockwise
// from forward, JOY_POVCENTERED when centred.
uint32_t PovFromSdlHat(uint8_t hat) noexcept;

namespace evdev {

// What the kernel says a device has.
struct Capabilities {
  std::bitset<INPUT_PROP_CNT> props;
  std::bitset<EV_CNT> types;
  std::bitset<KEY_CNT> keys;
  std::bitset<ABS_CNT> abs;
  std::bitset<REL_CNT> rel;
  std::array<input_absinfo, ABS_CNT> absinfo{}; // meaningful where `abs` is set
};

// SDL's guess of a joystick (it guesses for the devices present when it starts, udev or not).
bool IsSdlJoystick(const Capabilities& caps);

// SDL's numbering: the event code behind each SDL axis and button, and the hat (0..3, from
// ABS_HAT0X/Y .. ABS_HAT3X/Y) behind each SDL hat.
struct Layout {
  std::vector<uint16_t> axes;
  std::vector<uint16_t> buttons;
  std::vector<uint8_t> hats;
};
Layout SdlLayout(const Capabilities& caps);

// Whether SDL reads a hat's pair of axes as a digital hat (else they are plain axes); null for
// an axis the device lacks.
bool IsDigitalHat(const input_absinfo* x, const input_absinfo* y);

// CRC-16 (polynomial 0xA001, reflected), as SDL hashes names into GUIDs.
uint16_t Crc16(uint16_t crc, std::string_view bytes);

// SDL's cleaned-up name of a device: blanks trimmed and squeezed, a few makers' names shortened,
// a maker named twice named once. Devices SDL knows by vendor and product under a name of its
// own are not covered.
std::string SdlJoystickName(uint16_t vendor, uint16_t product, std::string_view deviceName);

// SDL's GUID of a device, as SDL_JoystickGetGUIDString writes it (32 lowercase hex digits).
std::string SdlGuidText(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version,
                        std::string_view name, uint8_t driverSignature = 0, uint8_t driverData = 0);

// An axis value over its range [minimum, maximum] as 0..65535 (minimum -> 0, maximum -> 65535,
// rounded to nearest, clamped). A range without width reads as SDL reads it: the raw value
// offset by 32768, clamped.
uint32_t ScaleAxis(int32_t value, int32_t minimum, int32_t maximum) noexcept;

// One axis of a digital hat as SDL follows it: 0 negative, 1 centred, 2 positive, with SDL's
// dead zone of a third of the range, a range that widens to the values seen.
struct HatAxis {
  int32_t minimum = -1, maximum = 1;
  int state = 1;
  void Update(int32_t value) noexcept;
};
uint8_t SdlHatBits(const HatAxis& x, const HatAxis& y) noexcept;

// What tells twins apart for a kernel event device, as SdlJoystickService::DeviceUnit has it:
// its unique id as a serial, else its physical place, else its node.
std::string EventDeviceUnit(std::string_view uniq, std::string_view phys, std::string_view node);

} // namespace evdev
} // namespace zorvan
