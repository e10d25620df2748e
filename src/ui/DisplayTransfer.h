#pragma once
// How the window's pictures reach an X server. Called before the application object exists.

namespace zorvan {

// The window repaints a few small labels and gauges thirty times a second. Through shared
// memory, Qt makes each such paint wait for the X server to finish with the one before (a
// round trip, and two wake-ups); sent over the connection, a few kilobytes cost less than that.
// (Qt reads QT_XCB_NO_MITSHM as set or not; a value already set is left as it is.)
void PreferPlainImageTransfer();

} // namespace zorvan
