#pragma once
// What the relay does, as the notification-area icon's hint tells it.
namespace zorvan {

// On with no virtual joystick to send to, the relay sends nothing.
enum class TrayRelay { Off, On, NowhereToSend };

} // namespace zorvan
