// Cost of one fresh joystick query through SDL (a tick makes a dozen or more) and of turning
// a state block into input events.
#include "SdlJoystickService.h"
#include "VirtualJoyTranslator.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_SdlAxisQuery(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    state.SkipWithError("SDL has no joystick subsystem here");
    return;
  }
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.naxes = 6;
  desc.nbuttons = 32;
  desc.name = "Bench Stick";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  {
    zorvan::SdlJoystickService service;
    zorvan::JoyPos pos;
    for (auto _ : state) {
      benchmark::DoNotOptimize(service.GetPos(0, zorvan::JOY_RETURNX, pos));
      benchmark::DoNotOptimize(pos.x);
    }
  }
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
BENCHMARK(BM_SdlAxisQuery);

class NullSink : public zorvan::InputEventSink {
public:
  bool Emit(uint16_t, uint16_t, int32_t) override { return true; }
};

void BM_TranslateBlock(benchmark::State& state) {
  std::array<uint8_t, 54> block{0x43, 0x41, 0x54, 0x53, 8};
  block[37] = 16;
  zorvan::VirtualJoyTranslator translator;
  NullSink sink;
  uint8_t v = 0;
  for (auto _ : state) {
    block[5] = ++v; // one axis changes per block, as in a typical tick
    benchmark::DoNotOptimize(translator.Apply(0x220000, block.data(), 54, sink));
  }
}
BENCHMARK(BM_TranslateBlock);

} // namespace

BENCHMARK_MAIN();
