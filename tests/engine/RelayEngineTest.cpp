#include "RelayEngine.h"

#include "FakeJoystickService.h"
#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <thread>

#if !defined(_WIN32)
#include <span>
#include <sys/epoll.h>
#include <unistd.h>
#endif

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using test::FakeJoystickService;
using test::RecordingChannel;

// Joystick 0 feeds virtual axis 0 and, with its button 2, cycles a group of two records that
// take joystick 1's X to virtual axis 1 or 2; joystick 3 is read by nobody.
class Engine : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t id = 0; id < 4; ++id) service.Present(id);
    engine.store = std::make_unique<TzrvMapping>();
    TzrvMapping& m = *engine.store;
    m.SetMapCount(3);
    const struct {
      int32_t joy, axis, slot;
      bool on;
    } maps[] = {{0, 0, 0, true}, {1, 0, 1, true}, {1, 0, 2, false}};
    for (int32_t i = 0; i < 3; ++i) {
      TzrvMapRec& r = m.GetMap(i);
      r.Index = i;
      r.SourceJoy = maps[i].joy;
      r.SourceAxis = maps[i].axis;
      r.TargetAxis = maps[i].slot;
      r.On = maps[i].on;
    }
    m.SetSwitchCount(1);
    TzrvSwitchRec& g = m.GetSwitch(0);
    g.SourceJoy = 0;
    g.Button = 2;
    g.Members = {1, 2};
    g.Current = 0;
    m.MapSort();
    m.SwSort();
    engine.previousButtons.assign(4, 0);
    engine.relayValues = {3277, 3, 131};
    engine.device = 7;
    engine.output.SetHeader();
  }

  size_t Sends() {
    return engine.Call([this] { return channel.Sends().size(); });
  }

  FakeJoystickService service{4};
  RecordingChannel channel;
  RelayEngine engine{service, channel};
};

TEST_F(Engine, ATickGathersStatusLearningAndStepPressesForTheWindowOnce) {
  service.joys[2].pos = {100, 200, 300, 400, 500, 600, 0};
  engine.shown = 2;
  engine.relayOn = true;
  engine.stepJoystick = 3;
  engine.stepButton = 1;
  engine.axisLearning = {engine.NextArming(), 1};
  const uint32_t arming = engine.axisLearning.arming;
  service.joys[1].pos.buttons = 1u << 4;
  service.joys[3].pos.buttons = 1u << 1;
  engine.RunTick();

  EngineOutcome o;
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.statusRead);
  EXPECT_TRUE(o.shownPresent);
  EXPECT_EQ(o.axes[0].label, 100);
  EXPECT_EQ(o.axes[5].gauge, 600);
  EXPECT_EQ(o.axisLearned.arming, arming);
  EXPECT_EQ(o.axisLearned.buttons, 1u << 4);
  EXPECT_EQ(engine.axisLearning.arming, 0u) << "one press answers one arming";
  EXPECT_EQ(o.stepPresses, 1u);
  EXPECT_TRUE(o.cleanSince);
  EXPECT_TRUE(o.NeedsWindow(false));

  // Taken: nothing is handed over twice, and a held step button is no second press.
  engine.RunTick();
  engine.TakeOutcome(o);
  EXPECT_EQ(o.axisLearned.arming, 0u);
  EXPECT_EQ(o.stepPresses, 0u);
  EXPECT_TRUE(o.statusRead) << "the live status is read on every tick";
}

TEST_F(Engine, AFailureStaysUntilAPassCompletesWithoutIt) {
  engine.relayOn = true;
  service.Unplug(1);
  engine.RunTick();
  EngineOutcome o;
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.failing);
  EXPECT_EQ(o.awayCode, static_cast<uint32_t>(JOYERR_UNPLUGGED));
  EXPECT_EQ(o.awayJoystick, 1);
  EXPECT_FALSE(o.cleanSince);
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.failing) << "no pass ran since: the state is the same";

  service.Present(1);
  engine.RunTick();
  service.Unplug(1, JOYERR_PARMS); // a failure of another kind ends the pass with its message
  engine.RunTick();
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.cleanSince) << "a clean pass between two failures shows the next one again";
  EXPECT_TRUE(o.failing);
  EXPECT_EQ(o.awayCode, 0u);
  EXPECT_FALSE(o.failure.empty());

  channel.sendFailure = "The vJoy device 1 is no longer ours.";
  service.Present(1);
  engine.RunTick();
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.failing);
  EXPECT_EQ(o.failure, channel.sendFailure);
}

TEST_F(Engine, LearningThatFailsEndsAndSaysSo) {
  engine.buttonLearning = {engine.NextArming(), 1};
  service.beforeGetPos = [this](int32_t id, uint32_t flags) {
    if (id == 1 && flags == JOY_RETURNBUTTONS) service.joys[1].result = JOYERR_PARMS;
  };
  engine.RunTick();
  EngineOutcome o;
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.buttonLearned.failed);
  EXPECT_EQ(engine.buttonLearning.arming, 0u);
  EXPECT_TRUE(o.failing);
}

TEST_F(Engine, CallRunsBetweenPassesAndCarriesResultsAndFailures) {
  engine.pollIntervalMs = 1;
  engine.relayOn = true;
  engine.Start();
  ASSERT_TRUE(engine.Running());
  // The engine polls this service on its own; the test changes it only through Call.
  for (uint32_t x = 1000; x <= 5000; x += 1000) {
    engine.Call([&] { service.joys[0].pos.x = x; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (engine.Call([&] { return engine.output.Analog(0); }) != static_cast<int32_t>(x) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(engine.Call([&] { return engine.output.Analog(0); }), static_cast<int32_t>(x));
  }
  EXPECT_THROW(engine.Call([]() -> int { throw std::runtime_error("refused"); }), std::runtime_error);
  EXPECT_EQ(engine.Call([] { return 42; }), 42) << "the engine goes on after a failed call";
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(engine.Call([] { return 7; }), 7) << "stopped, a call runs at once";
}

// The grab follows the relay, the option and the store's sources, and asks the service only
// when the wanted set changes. The fixture's store reads joysticks 0 and 1.
TEST_F(Engine, TheMappedSticksAreGrabbedWhileRelayingWithTheOptionAndReleasedOtherwise) {
  constexpr uint32_t kMapped = 0b011, kWithButton = 0b111;
  const auto mapButtonTo2 = [this] {
    TzrvButtonRec& b = engine.store->Buttons()[0];
    b.Source = TButtonSource::Button;
    b.SourceJoy = 2;
  };
  const struct {
    const char* step;
    std::function<void()> command;
    std::vector<uint32_t> grabs; // every Grab so far
  } steps[] = {
      {"the option alone grabs nothing", [this] { engine.hideSticks = true; }, {}},
      {"relay on", [this] { engine.relayOn = true; }, {kMapped}},
      {"a command that changes no source", [this] { engine.shown = 3; }, {kMapped}},
      {"a source more", mapButtonTo2, {kMapped, kWithButton}},
      {"relay off", [this] { engine.relayOn = false; }, {kMapped, kWithButton, 0}},
      {"relay on again", [this] { engine.relayOn = true; }, {kMapped, kWithButton, 0, kWithButton}},
      {"option off", [this] { engine.hideSticks = false; }, {kMapped, kWithButton, 0, kWithButton, 0}},
      {"sources change with the option off", [this] { engine.store->Buttons()[0] = {}; },
       {kMapped, kWithButton, 0, kWithButton, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    engine.Call(step.command);
    EXPECT_EQ(service.grabs, step.grabs);
    // Passes never grab.
    engine.RunTick();
    engine.RunInputPass();
    EXPECT_EQ(service.grabs, step.grabs);
  }

  // On the engine's thread too; the grab is read on that thread, after the command's batch.
  engine.Start();
  engine.Call([this] { engine.hideSticks = true; });
  EXPECT_EQ(engine.Call([this] { return service.grabs.back(); }), kMapped);
  std::this_thread::sleep_for(20ms); // ticks pass
  EXPECT_EQ(engine.Call([this] { return service.grabs.size(); }), 6u);
  engine.Call([this] { engine.relayOn = false; });
  EXPECT_EQ(engine.Call([this] { return service.grabs.back(); }), 0u);
  engine.Stop();
}

TEST_F(Engine, AGrabThatFailsIsHandedToTheWindowOnceAndNotRetried) {
  service.grabFailure = "Pad 0: Device or resource busy";
  engine.Call([this] {
    engine.hideSticks = true;
    engine.relayOn = true;
  });
  engine.RunTick();
  EngineOutcome outcome;
  engine.TakeOutcome(outcome);
  EXPECT_EQ(outcome.grabFailure, "Pad 0: Device or resource busy");
  EXPECT_TRUE(outcome.NeedsWindow(false));
  EXPECT_FALSE(outcome.failing) << "the relay itself goes on";
  engine.Call([this] { engine.shown = 1; });
  engine.RunTick();
  engine.TakeOutcome(outcome);
  EXPECT_EQ(outcome.grabFailure, "");
  EXPECT_EQ(service.grabs.size(), 1u);
}

#if !defined(_WIN32)
// A service that can be waited on: a pipe turns readable when the test reports a frame. It
// offers the pipe itself, or an epoll of its own over the pipe, which the engine's waiter joins.
class WaitableService : public FakeJoystickService {
public:
  WaitableService(size_t count, bool ownEpoll) : FakeJoystickService(count) {
    if (::pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
    if (!ownEpoll) return;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kOwnTag;
    if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_ADD, pipe_[0], &event);
  }
  ~WaitableService() override {
    for (int fd : {pipe_[0], pipe_[1], epoll_})
      if (fd >= 0) ::close(fd);
  }
  int InputDescriptor() override { return epoll_ >= 0 ? epoll_ : pipe_[0]; }
  uint32_t TakeInput() override {
    char sink[64];
    while (::read(pipe_[0], sink, sizeof sink) == static_cast<ssize_t>(sizeof sink)) {
    }
    ++takes;
    inTick_ = true; // what was just read answers the pass's queries
    return pending.exchange(0);
  }
  uint32_t TakeReadyInput(std::span<const uint64_t> ready) override {
    ++readyTakes;
    for (const uint64_t tag : ready)
      if (tag != kOwnTag) ++strangeTags;
    return TakeInput();
  }
  void Frame(uint32_t ids) {
    pending |= ids;
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &one, 1);
  }
  static constexpr uint64_t kOwnTag = uint64_t{1} << 56;
  std::atomic<uint32_t> pending{0};
  std::atomic<int> takes{0};
  std::atomic<int> readyTakes{0}; // takes handed the events the engine's wait returned
  std::atomic<int> strangeTags{0}; // tags in them that are not the service's

private:
  int pipe_[2] = {-1, -1};
  int epoll_ = -1;
};

class WaitingEngine : public Engine, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Engine::SetUp();
    for (int32_t id = 0; id < 4; ++id) waitable.Present(id);
    engine2.store = std::move(engine.store);
    engine2.previousButtons.assign(4, 0);
    engine2.relayValues = {3277, 3, 131};
    engine2.device = 7;
    engine2.relayOn = true;
    engine2.statusShown = false; // minimized: no live status to read
    engine2.pollIntervalMs = 5;
  }
  void TearDown() override { engine2.Stop(); }

  // Waits until the engine took the reported frame and finished what it started.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitable.pending.load() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    engine2.Call([] {});
  }
  int Ticks() { return engine2.Call([this] { return waitable.ticksBegun; }); }
  // Every pass reads joystick 0's buttons once, for its switch group.
  int Passes() { return engine2.Call([this] { return waitable.buttonQueries; }); }
  size_t Sent() { return engine2.Call([this] { return channel2.Sends().size(); }); }

  WaitableService waitable{4, GetParam()};
  RecordingChannel channel2;
  RelayEngine engine2{waitable, channel2};
};

TEST_P(WaitingEngine, AFrameOfAReadStickRunsOnePassAndStillSticksRunNone) {
  engine2.Start();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Ticks(), 0) << "nothing timed to do: the engine sleeps";

  engine2.Call([this] { waitable.joys[0].pos.x = 1234; });
  waitable.Frame(1u << 0);
  Settle();
  EXPECT_EQ(Passes(), 1) << "one pass for the frame";
  EXPECT_EQ(Sent(), 1u);
  EXPECT_EQ(engine2.Call([this] { return engine2.output.Analog(0); }), 1234);

  waitable.Frame(1u << 0); // a frame that changes nothing sends nothing
  Settle();
  EXPECT_EQ(Passes(), 2);
  EXPECT_EQ(Sent(), 1u);

  waitable.Frame(1u << 3); // nobody reads joystick 3
  Settle();
  EXPECT_EQ(Passes(), 2);
  EXPECT_EQ(Ticks(), 0) << "input passes need no drain of their own: TakeInput did it";
  EXPECT_EQ(engine2.Call([this] { return waitable.queriesOutsideTicks; }), 0)
      << "every query of an input pass answers from the reading TakeInput opened";
  EXPECT_EQ(engine2.Call([this] { return waitable.ticksEnded; }), 3) << "each take's reading is closed";
  // In the service's own epoll the engine hands over what its wait returned; over a plain
  // descriptor it knows no tags, and the service asks for itself.
  EXPECT_EQ(waitable.readyTakes.load(), GetParam() ? 3 : 0);
  EXPECT_EQ(waitable.strangeTags.load(), 0) << "the engine's own timer and commands are not the service's";
}

TEST_P(WaitingEngine, AnIndicationTicksUntilItEndsThenTheEngineSleepsAgain) {
  engine2.Start();
  engine2.Call([this] { waitable.joys[0].pos.buttons = 1u << 2; });
  waitable.Frame(1u << 0);
  Settle();
  // The press switched the group; its indication walks three ticks, then nothing is timed.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (engine2.Call([this] { return engine2.store->GetMap(2).IndicationLeft; }) > 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(engine2.Call([this] { return engine2.store->GetMap(2).IndicationLeft; }), 0);
  const int settled = Ticks();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Ticks(), settled) << "the indication is over: no more ticks";
  EngineOutcome o;
  engine2.TakeOutcome(o);
  EXPECT_EQ(o.rows[1], EngineOutcome::Notice::Off);
  EXPECT_EQ(o.rows[2], EngineOutcome::Notice::On);
}

TEST_P(WaitingEngine, LearningAndTheShownStatusTickAndWakeTheWindow) {
  std::atomic<int> wakes{0};
  engine2.Start([&] { ++wakes; });
  engine2.Call([this] {
    engine2.axisLearning = {engine2.NextArming(), 1};
    waitable.joys[1].pos.buttons = 1;
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_GT(wakes.load(), 0);
  EngineOutcome o;
  engine2.TakeOutcome(o);
  EXPECT_EQ(o.axisLearned.buttons, 1u);

  engine2.Call([this] {
    engine2.shown = 2;
    engine2.statusShown = true;
  });
  const int before = Ticks();
  std::this_thread::sleep_for(60ms);
  EXPECT_GT(Ticks(), before) << "a shown status is read at the poll interval";
}

TEST_P(WaitingEngine, AfterAStepPressNothingIsRelayedUntilTheWindowAnswersThenWhatMovedIs) {
  engine2.stepJoystick = 3;
  engine2.stepButton = 1;
  engine2.Start();
  const auto slot0 = [this] { return engine2.Call([this] { return engine2.output.Analog(0); }); };
  const auto moveAndWait = [this](int32_t x) {
    engine2.Call([this, x] { waitable.joys[0].pos.x = x; });
    waitable.Frame(1u << 0);
    Settle();
  };
  moveAndWait(1000);
  ASSERT_EQ(slot0(), 1000);

  engine2.Call([this] { waitable.joys[3].pos.buttons = 1u << 1; });
  waitable.Frame(1u << 3);
  Settle();
  for (const int32_t x : {2000, 3000}) moveAndWait(x); // two frames, more than one pass
  EXPECT_EQ(slot0(), 1000) << "the profile being left relays nothing after its step press";
  EXPECT_TRUE(engine2.Call([this] { return engine2.StepsUnanswered(); }));

  // The window answers; the pass that follows relays what moved meanwhile, with no frame.
  EngineOutcome o;
  engine2.TakeOutcome(o);
  ASSERT_EQ(o.stepPresses, 1u);
  const size_t sentBefore = Sent();
  engine2.Call([&] { engine2.AnswerStepPresses(o.stepPresses); });
  engine2.Call([] {});
  EXPECT_EQ(slot0(), 3000);
  EXPECT_EQ(Sent(), sentBefore + 1);
  EXPECT_FALSE(engine2.Call([this] { return engine2.StepsUnanswered(); }));
  moveAndWait(4000);
  EXPECT_EQ(slot0(), 4000);
}

INSTANTIATE_TEST_SUITE_P(Descriptor, WaitingEngine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "TheServicesOwnEpoll" : "APlainDescriptor";
                         });
#endif

} // namespace
} // namespace zorvan
