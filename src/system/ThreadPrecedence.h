#pragma once
// The window's thread gives way to the relay's: where both want a processor at once (a repaint
// as a stick's frame comes in), the relay runs first, so that a move is not held up by painting.

namespace zorvan {

// How much lower than the relay the window's thread runs (Linux nice steps).
inline constexpr int kWindowNice = 10;

// Lowers the calling thread, the window's, by kWindowNice once it has made the relay's thread;
// threads made before keep their priority. Call once. Linux only: raising the relay instead
// would need a privilege; elsewhere nothing changes. Returns whether the thread runs lower now.
bool YieldThreadToRelay() noexcept;

// The relay's thread calls itself this, so that the system's tools (ps, top, /proc) tell it from
// the window's. Linux only.
inline constexpr const char* kRelayThreadName = "zorvan-relay";
void NameRelayThread() noexcept;

} // namespace zorvan
