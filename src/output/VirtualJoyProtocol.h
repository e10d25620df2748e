#pragma once
// The virtual joystick's control device as both of its sides know it: the program that sends
// state blocks, and the Linux device that serves them. Defined once so the two cannot drift.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zorvan {

struct VirtualJoyProtocol {
  // The first virtual joystick's control device, and how the program opens it.
  static constexpr char kDeviceName[] = "\\\\.\\PPJoyIOCTL1";
  static constexpr uint32_t kGenericWrite = 0x40000000;
  static constexpr uint32_t kFileShareWrite = 2;
  static constexpr uint32_t kOpenExisting = 3;

  // Identity of the joystick the device shows (the window recognises it by the vendor).
  static constexpr uint16_t kVendor = 0xDEAD;
  static constexpr uint16_t kProduct = 0xBEF0;
  static constexpr char kName[] = "Zorvan Virtual Joystick";

  // The state block: 54 little-endian bytes.
  static constexpr uint32_t kSetStateCode = 0x220000;
  static constexpr uint32_t kBlockSize = 54;
  static constexpr uint32_t kSignature = 0x53544143; // "CATS" on the wire
  static constexpr uint32_t kSignatureOffset = 0;
  static constexpr uint32_t kNumAnalogOffset = 4;
  static constexpr uint32_t kAnalogOffset = 5;
  static constexpr uint32_t kNumDigitalOffset = 37;
  static constexpr uint32_t kDigitalOffset = 38;
  static constexpr int kAnalogCount = 8;
  static constexpr int kDigitalCount = 16;
  static constexpr int32_t kAxisMin = 0;
  static constexpr int32_t kAxisMax = 65535;
  static_assert(kAnalogOffset + 4 * kAnalogCount == kNumDigitalOffset);
  static_assert(kDigitalOffset + kDigitalCount == kBlockSize);

  // The device's own settings (hat mode, declared axes). Only our devices know this code (the
  // Linux device, and the vJoy channel for its hat mode); the PPJoy channel never passes it
  // to a driver.
  static constexpr uint32_t kSetOptionsCode = 0x220004;
  static constexpr uint32_t kOptionsSize = 8;
  static constexpr uint32_t kOptionsSignature = 0x4F4A565A; // "ZVJO" on the wire
  static constexpr uint8_t kOptionHatMode = 1;
  // Digital 12..15 are the hat's up, right, down and left in hat mode.
  static constexpr int kHatFirstDigital = 12;

  // Input event codes of the Linux device: analog slot i is ABS_X + i (the codes the kernel
  // gives a HID joystick's X..Dial), button i BTN_TRIGGER + i, the hat ABS_HAT0X/ABS_HAT0Y.
  static constexpr uint16_t kEvSyn = 0x00, kEvKey = 0x01, kEvAbs = 0x03;
  static constexpr uint16_t kSynReport = 0;
  static constexpr uint16_t kAbsFirst = 0x00;  // ABS_X
  static constexpr uint16_t kBtnFirst = 0x120; // BTN_TRIGGER
  static constexpr uint16_t kAbsHat0X = 0x10, kAbsHat0Y = 0x11;
};

// Which Windows driver takes the virtual joystick. Without a choice the PPJoy control device
// is used where it opens, vJoy otherwise; Linux always has its uinput device.
enum class VirtualJoyOutput : uint8_t { PPJoy, VJoy };

// How the virtual joystick presents itself. Bit i of axes declares analog slot i (the Linux
// device declares those; a vJoy device must have them).
struct VirtualJoyOptions {
  static constexpr uint8_t kAllAxes = 0xFF;
  // X and Y are declared whatever the choice: udev and SDL class a device as a joystick only
  // with both of them.
  static constexpr uint8_t kAlwaysDeclared = 0x03;

  static constexpr uint8_t kFirstVJoyDevice = 1, kLastVJoyDevice = 16;

  bool hatMode = false;
  uint8_t axes = kAllAxes;
  // Empty when the settings file does not name them, so that a file without them is saved as
  // it was.
  std::optional<VirtualJoyOutput> output = std::nullopt;
  std::optional<uint8_t> vjoyDevice = std::nullopt; // kFirstVJoyDevice..kLastVJoyDevice
  // The mapped sticks are taken for the program alone while it relays. No part of the device's
  // shape: changing it never re-creates the device.
  bool hideSticks = false;

  uint8_t DeclaredAxes() const noexcept { return static_cast<uint8_t>(axes | kAlwaysDeclared); }
  uint8_t VJoyDevice() const noexcept { return vjoyDevice.value_or(kFirstVJoyDevice); }
  // Hat mode off and every axis declared: the shape a device has without options.
  bool DefaultShape() const noexcept { return !hatMode && DeclaredAxes() == kAllAxes; }
  bool IsDefault() const noexcept { return DefaultShape() && !output && !vjoyDevice && !hideSticks; }
  // Whether a device of these options declares the same codes as one of the others.
  bool SameShape(const VirtualJoyOptions& other) const noexcept {
    return hatMode == other.hatMode && DeclaredAxes() == other.DeclaredAxes();
  }
  bool operator==(const VirtualJoyOptions&) const = default;
};

// Bit k set for each of the eight bytes at p that is not zero: one multiply rather than a loop,
// for the frame's way out.
inline uint32_t PackNonZero8(const uint8_t* p) noexcept {
  uint64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&x, p, sizeof x);
  } else {
    for (unsigned k = 0; k < 8; ++k) x |= static_cast<uint64_t>(p[k]) << (8 * k);
  }
  // Each byte's low bit becomes the OR of its eight bits; what a shift brings in from the byte
  // above lands in higher bits only.
  x |= x >> 4;
  x |= x >> 2;
  x |= x >> 1;
  x &= 0x0101010101010101ull;
  return static_cast<uint32_t>((x * 0x0102040810204080ull) >> 56);
}

inline uint32_t GetLe32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLe32(uint8_t* p, uint32_t v) noexcept {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The options block: signature, flags, axis mask and two zero bytes.
inline void EncodeVirtualJoyOptions(const VirtualJoyOptions& options,
                                    uint8_t (&out)[VirtualJoyProtocol::kOptionsSize]) noexcept {
  PutLe32(out, VirtualJoyProtocol::kOptionsSignature);
  out[4] = options.hatMode ? VirtualJoyProtocol::kOptionHatMode : 0;
  out[5] = options.axes;
  out[6] = 0;
  out[7] = 0;
}
inline std::optional<VirtualJoyOptions> DecodeVirtualJoyOptions(const void* in,
                                                                uint32_t inSize) noexcept {
  if (in == nullptr || inSize < VirtualJoyProtocol::kOptionsSize) return std::nullopt;
  const auto* p = static_cast<const uint8_t*>(in);
  if (GetLe32(p) != VirtualJoyProtocol::kOptionsSignature) return std::nullopt;
  VirtualJoyOptions options;
  options.hatMode = (p[4] & VirtualJoyProtocol::kOptionHatMode) != 0;
  options.axes = p[5];
  return options;
}

} // namespace zorvan
