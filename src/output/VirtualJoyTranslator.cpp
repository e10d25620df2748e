#include "VirtualJoyTranslator.h"

namespace zorvan {

// The rules live in the header, shared by the interface's Apply and a device's own sink.
template BlockOutcome VirtualJoyTranslator::ApplyTo<InputEventSink>(uint32_t, const void*, uint32_t, InputEventSink&);

} // namespace zorvan
