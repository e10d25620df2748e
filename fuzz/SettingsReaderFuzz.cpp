// Settings file text in, store and general values out. Whatever the text, the reader yields a
// store the relay and the window can use, with or without a message for what it left out;
// and what it yields, saved and read again, comes back the same.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace zorvan;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("zorvan-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// A loaded store only ever holds what the relay and the window rely on.
void CheckUsable(TzrvMapping& m, bool sorted) {
  for (int32_t i = 0; i < m.MapCount(); ++i) {
    Check(m.GetMap(i).TargetAxis >= 0 && m.GetMap(i).TargetAxis <= 7, "target axis in 0..7");
    if (sorted) m.GetSortedMapP(i);
  }
  for (int32_t i = 0; i < m.SwitchCount(); ++i) {
    for (const int32_t member : m.GetSwitch(i).Members)
      Check(member >= 0 && member < m.MapCount(), "member names a record");
    if (sorted) {
      Check(!m.GetSwitch(i).Members.empty(), "group has members");
      m.GetSortedSwP(i);
    }
  }
}

// Numbers go through the two-character form: 0..99 come back; a negative one is written "-0N",
// which a joystick id reads back as -1 (no selection) and an axis or button field as 0.
int32_t AfterRoundTrip(int32_t number) { return number < 0 ? 0 : number; }
int32_t IdAfterRoundTrip(int32_t id) { return id < 0 ? -1 : id; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char sep = size % 2 ? ',' : '.';
  const std::string path = (Folder() / "in.ini").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  TzrvMapping m;
  test::FakeGeneralControls c;
  RelayValues d;
  try {
    LoadSettingsFile(path, sep, m, c, d);
  } catch (const Exception&) {
    // What could be read is kept, whole and sorted, for the window to show and save.
    CheckUsable(m, true);
    return 0;
  }
  CheckUsable(m, true);

  const std::string again = (Folder() / "out.ini").string();
  std::filesystem::remove(again);
  SaveSettingsFile(again, sep, m, c, d);
  TzrvMapping m2;
  test::FakeGeneralControls c2;
  RelayValues d2;
  LoadSettingsFile(again, sep, m2, c2, d2);

  Check(m2.MapCount() == m.MapCount() && m2.SwitchCount() == m.SwitchCount(), "counts");
  for (int32_t i = 0; i < m.MapCount(); ++i) {
    const TzrvMapRec& a = m.GetMap(i);
    const TzrvMapRec& b = m2.GetMap(i);
    Check(b.Index == i && b.SourceJoy == IdAfterRoundTrip(a.SourceJoy) &&
              b.SourceAxis == AfterRoundTrip(a.SourceAxis) &&
              b.TargetJoy == IdAfterRoundTrip(a.TargetJoy) && b.TargetAxis == a.TargetAxis &&
              b.Invert == a.Invert && b.On == a.On,
          "record round trip");
  }
  for (int32_t i = 0; i < m.SwitchCount(); ++i) {
    const TzrvSwitchRec& a = m.GetSwitch(i);
    const TzrvSwitchRec& b = m2.GetSwitch(i);
    Check(b.SourceJoy == IdAfterRoundTrip(a.SourceJoy) && b.Button == AfterRoundTrip(a.Button) &&
              b.Reserved == a.Reserved && b.Members == a.Members,
          "group round trip");
  }
  Check(c2.PollInterval() == c.PollInterval() && c2.SwitchThreshold() == c.SwitchThreshold() &&
            c2.IndicationCounter() == c.IndicationCounter() && c2.active == c.active,
        "general values round trip");
  Check(d2.thresholdRaw == d.thresholdRaw && d2.indicationCount == d.indicationCount,
        "derived values round trip");
  return 0;
}
