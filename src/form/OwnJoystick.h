#pragma once
// The program's own virtual joystick among the joysticks: it is listed like any other (ids
// are slots), but what it shows is the relay's own output, so nothing is ever relayed from it.
#include "UzrvMapping.h"

#include <cstdint>
#include <memory>

namespace zorvan {

// Whether a joystick with these ids is the virtual joystick this program makes: on Linux its
// uinput device, on Windows the first PPJoy joystick, the one its control device feeds.
bool IsOwnVirtualJoystick(uint16_t manufacturer, uint16_t product) noexcept;

// The store without what it takes from the joysticks in `ids` (bit i for id i): their axis
// records and switch groups are left out (the other groups keep their members), their virtual
// buttons are unmapped, and a shaped row loses a second source of theirs. Run-time fields are
// copied as they are.
std::shared_ptr<const TzrvMapping> WithoutSources(const TzrvMapping& store, uint32_t ids);

} // namespace zorvan
