#pragma once
// A text too wide for its room loses characters from its middle, where an ellipsis stands for
// them: both ends stay, the id in front and what tells a stick from a throttle at the back.
// Every face elides with the same steps, measuring with its own font.
#include <string>
#include <vector>

namespace zorvan {

inline constexpr const char* kEllipsis = "\xE2\x80\xA6"; // U+2026

// The text, or as much of its two ends around an ellipsis as widthOf finds within room;
// whole UTF-8 characters only.
template <class WidthOf> std::string ElideMiddle(const std::string& text, int room, WidthOf&& widthOf) {
  if (widthOf(text) <= room) return text;
  // Where each character starts: continuation bytes are 10xxxxxx.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  const size_t characters = starts.size() - 1;
  // Keep `kept` characters, the front one larger by one when odd; fewer until it fits.
  for (size_t kept = characters; kept-- > 0;) {
    const size_t front = (kept + 1) / 2, back = kept / 2;
    std::string candidate = text.substr(0, starts[front]) + kEllipsis +
                            text.substr(starts[characters - back]);
    if (widthOf(candidate) <= room || kept == 0) return candidate;
  }
  return kEllipsis;
}

} // namespace zorvan
