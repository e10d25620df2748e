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
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>
#endif

namespace zorvan {

// Runs code between the engine's passes and reads its state, as only a test may.
struct EngineProbe {
  template <class F> static auto Between(RelayEngine& engine, F&& f) { return engine.Call(std::forward<F>(f)); }
  static int32_t Slot(RelayEngine& engine, int slot) {
    return engine.Call([&] { return engine.output_.Analog(slot); });
  }
  static int32_t IndicationLeft(RelayEngine& engine, int32_t record) {
    return engine.Call([&] { return engine.store_->GetMap(record).IndicationLeft; });
  }
  static uint32_t Arming(RelayEngine& engine, bool buttons) {
    return engine.Call([&] { return buttons ? engine.buttonArming_ : engine.axisArming_; });
  }
};

namespace {

using namespace std::chrono_literals;
using Use = engine_command::Profiles::Use;
using test::FakeJoystickService;
using test::RecordingChannel;

// Joystick 0 feeds virtual axis 0 and, with its button 2, cycles a group of two records that
// take joystick 1's X to virtual axis 1 or 2; joystick 3 is read by nobody.
class Engine : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t id = 0; id < 4; ++id) service.Present(id);
    Configure(engine);
  }

public:
  static std::shared_ptr<TzrvMapping> FixtureStore() {
    auto store = std::make_shared<TzrvMapping>();
    TzrvMapping& m = *store;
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
    return store;
  }

protected:
  // The fixture's store as the one profile, the button memory, the values and the device.
  static void Configure(RelayEngine& e, std::vector<EngineProfile> profiles = {}) {
    if (profiles.empty()) profiles.push_back(EngineProfile{FixtureStore(), {}, -1, -1});
    e.Apply(engine_command::Profiles{std::move(profiles), 0, Use::Loaded});
    e.Apply(engine_command::ButtonMemory{std::vector<uint32_t>(4, 0)});
    e.Apply(engine_command::Values{{3277, 3, 131}});
    e.OpenDevice();
  }
  void Relay(bool on) { engine.Apply(engine_command::Relay{on}); }

  size_t Sends() {
    return EngineProbe::Between(engine, [this] { return channel.Sends().size(); });
  }

  FakeJoystickService service{4};
  RecordingChannel channel;
  RelayEngine engine{service, channel};
};

TEST_F(Engine, ATickGathersStatusLearningAndStepPressesForTheWindowOnce) {
  service.joys[2].pos = {100, 200, 300, 400, 500, 600, 0};
  engine.Apply(engine_command::Status{2, true});
  Relay(true);
  Configure(engine, {EngineProfile{FixtureStore(), {}, 3, 1}});
  const uint32_t arming = engine.Apply(engine_command::Learn{engine_command::Learn::Page::Axes, 1});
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
  EXPECT_EQ(EngineProbe::Arming(engine, false), 0u) << "one press answers one arming";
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
  Relay(true);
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
  engine.Apply(engine_command::Learn{engine_command::Learn::Page::Buttons, 1});
  service.beforeGetPos = [this](int32_t id, uint32_t flags) {
    if (id == 1 && flags == JOY_RETURNBUTTONS) service.joys[1].result = JOYERR_PARMS;
  };
  engine.RunTick();
  EngineOutcome o;
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.buttonLearned.failed);
  EXPECT_EQ(EngineProbe::Arming(engine, true), 0u);
  EXPECT_TRUE(o.failing);
}

TEST_F(Engine, AskRunsBetweenPassesAndCarriesResultsAndFailures) {
  engine.Apply(engine_command::PollInterval{1});
  Relay(true);
  engine.Start();
  ASSERT_TRUE(engine.Running());
  // The engine polls this service on its own; the test changes it only between passes.
  for (uint32_t x = 1000; x <= 5000; x += 1000) {
    EngineProbe::Between(engine, [&] { service.joys[0].pos.x = x; });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (engine.Snapshot().output.Analog(0) != static_cast<int32_t>(x) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(engine.Snapshot().output.Analog(0), static_cast<int32_t>(x));
  }
  EXPECT_THROW(engine.Ask([]() -> int { throw std::runtime_error("refused"); }), std::runtime_error);
  EXPECT_EQ(engine.Ask([] { return 42; }), 42) << "the engine goes on after a failed query";
  EXPECT_EQ(engine.Ask([this] { return service.queriesOutsideTicks; }), 0) << "a query runs inside a reading";
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(engine.Ask([] { return 7; }), 7) << "stopped, a query runs at once";
}

// The grab follows the relay, the option and the store's sources, and asks the service only
// when the wanted set changes. The fixture's store reads joysticks 0 and 1.
TEST_F(Engine, TheMappedSticksAreGrabbedWhileRelayingWithTheOptionAndReleasedOtherwise) {
  constexpr uint32_t kMapped = 0b011, kWithButton = 0b111;
  const auto storeWith = [this](bool button2) {
    auto store = FixtureStore();
    if (button2) {
      TzrvButtonRec& b = store->Buttons()[0];
      b.Source = TButtonSource::Button;
      b.SourceJoy = 2;
    }
    return [this, store] { engine.Apply(engine_command::Profiles{{EngineProfile{store, {}, -1, -1}}, 0, Use::Edited}); };
  };
  const struct {
    const char* step;
    std::function<void()> command;
    std::vector<uint32_t> grabs; // every Grab so far
  } steps[] = {
      {"the option alone grabs nothing", [this] { engine.Apply(engine_command::HideSticks{true}); }, {}},
      {"relay on", [this] { Relay(true); }, {kMapped}},
      {"a command that changes no source", [this] { engine.Apply(engine_command::Status{3, true}); }, {kMapped}},
      {"a source more", storeWith(true), {kMapped, kWithButton}},
      {"relay off", [this] { Relay(false); }, {kMapped, kWithButton, 0}},
      {"relay on again", [this] { Relay(true); }, {kMapped, kWithButton, 0, kWithButton}},
      {"option off", [this] { engine.Apply(engine_command::HideSticks{false}); }, {kMapped, kWithButton, 0, kWithButton, 0}},
      {"sources change with the option off", storeWith(false), {kMapped, kWithButton, 0, kWithButton, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.command();
    EXPECT_EQ(service.grabs, step.grabs);
    // Passes never grab.
    engine.RunTick();
    engine.RunInputPass();
    EXPECT_EQ(service.grabs, step.grabs);
  }

  // On the engine's thread too; the grab is read on that thread, after the command's batch.
  engine.Start();
  engine.Apply(engine_command::HideSticks{true});
  EXPECT_EQ(EngineProbe::Between(engine, [this] { return service.grabs.back(); }), kMapped);
  std::this_thread::sleep_for(20ms); // ticks pass
  EXPECT_EQ(EngineProbe::Between(engine, [this] { return service.grabs.size(); }), 6u);
  Relay(false);
  EXPECT_EQ(EngineProbe::Between(engine, [this] { return service.grabs.back(); }), 0u);
  engine.Stop();
}

TEST(SourceIds, NameTheSecondSourceOfAMergedRowThatIsMapped) {
  // What the engine wakes on and grabs: a pedal that only a merge reads counts too.
  const auto store = Engine::FixtureStore();
  EXPECT_EQ(SourceIds(*store), 0b0011u);
  TAxisShape merge;
  merge.Second = TSecondSource{3, 2, false, TMergeOp::Sum};
  store->SetShape(1, merge);
  EXPECT_EQ(SourceIds(*store), 0b1011u);
  merge.Second->SourceJoy = 2;
  store->SetShape(5, merge); // no record drives row 5, so nothing reads it
  EXPECT_EQ(SourceIds(*store), 0b1011u);
}

TEST_F(Engine, AGrabThatFailsIsHandedToTheWindowOnceAndNotRetried) {
  service.grabFailure = "Pad 0: Device or resource busy";
  engine.Apply(engine_command::HideSticks{true});
  Relay(true);
  engine.RunTick();
  EngineOutcome outcome;
  engine.TakeOutcome(outcome);
  EXPECT_EQ(outcome.grabFailure, "Pad 0: Device or resource busy");
  EXPECT_TRUE(outcome.NeedsWindow(false));
  EXPECT_FALSE(outcome.failing) << "the relay itself goes on";
  engine.Apply(engine_command::Status{1, true});
  engine.RunTick();
  engine.TakeOutcome(outcome);
  EXPECT_EQ(outcome.grabFailure, "");
  EXPECT_EQ(service.grabs.size(), 1u);
}

// Profile 0 is the fixture's (joystick 0's X drives slot 0); in profile 1 joystick 0's Y does.
// Joystick 3's button 1 steps between them.
std::vector<EngineProfile> TwoProfiles() {
  auto second = std::make_shared<TzrvMapping>();
  second->SetMapCount(1);
  TzrvMapRec& r = second->GetMap(0);
  r.SourceJoy = 0;
  r.SourceAxis = 1;
  r.TargetAxis = 0;
  r.On = true;
  second->MapSort();
  second->SwSort();
  MappingRows rows;
  return {EngineProfile{Engine::FixtureStore(), rows, 3, 1}, EngineProfile{second, rows, 3, 1}};
}

TEST_F(Engine, AStepPressSwitchesTheProfileBeforeItsPassRelays) {
  Configure(engine, TwoProfiles());
  Relay(true);
  service.joys[0].pos.x = 10000;
  engine.RunInputPass();
  ASSERT_EQ(EngineProbe::Slot(engine, 0), 10000);
  EngineOutcome o;
  engine.TakeOutcome(o);

  const struct {
    const char* frame;
    uint32_t stepButtons;
    uint32_t x, y;
    int32_t slot0;
  } frames[] = {
      {"the press, with X moved in the same frame", 1u << 1, 20000, 0, 10000},
      {"X moved in the next frame", 1u << 1, 30000, 0, 10000},
      {"Y far from the held value", 0, 30000, 40000, 10000},
      {"Y near it: picked up", 0, 30000, 11000, 11000},
      {"Y followed", 0, 30000, 12000, 12000},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    service.joys[3].pos.buttons = f.stepButtons;
    service.joys[0].pos.x = f.x;
    service.joys[0].pos.y = f.y;
    engine.RunInputPass();
    EXPECT_EQ(EngineProbe::Slot(engine, 0), f.slot0);
  }
  engine.TakeOutcome(o);
  EXPECT_TRUE(o.profileSwitched);
  EXPECT_EQ(o.profile, 1);
  EXPECT_EQ(o.stepPresses, 1u) << "a held button is no second press";
  EXPECT_EQ(engine.Snapshot().profile, 1);

  // The next press goes round to the first profile, where X waits for pickup near 12000.
  for (const uint32_t buttons : {0u, 1u << 1}) {
    service.joys[3].pos.buttons = buttons;
    engine.RunInputPass();
  }
  engine.TakeOutcome(o);
  EXPECT_EQ(o.profile, 0);
  service.joys[0].pos.y = 50000;
  engine.RunInputPass();
  EXPECT_EQ(EngineProbe::Slot(engine, 0), 12000) << "Y drives nothing in the first profile";
  service.joys[0].pos.x = 12500;
  engine.RunInputPass();
  EXPECT_EQ(EngineProbe::Slot(engine, 0), 12500);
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
  // Puts a descriptor that is no epoll in the place of the service's own epoll, so that a
  // wait in it fails for good (and its number is not taken by another file meanwhile).
  bool BreakEpoll() {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool broken = epoll_ >= 0 && null >= 0 && ::dup2(null, epoll_) == epoll_;
    if (null >= 0) ::close(null);
    return broken;
  }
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
    Configure(engine2, Profiles());
    engine2.Apply(engine_command::Relay{true});
    engine2.Apply(engine_command::Status{-1, false}); // minimized: no live status to read
    engine2.Apply(engine_command::PollInterval{5});
    // Start-up's own readings are not what the tests count.
    waitable.ticksBegun = waitable.ticksEnded = waitable.buttonQueries = 0;
  }
  virtual std::vector<EngineProfile> Profiles() { return {}; }
  // Starts the thread and counts from after the pass that relays what start-up's commands read.
  void StartEngine(std::function<void()> wake = {}) {
    engine2.Start(std::move(wake));
    EngineProbe::Between(engine2, [this] { waitable.ticksBegun = waitable.ticksEnded = waitable.buttonQueries = 0; });
  }
  void TearDown() override { engine2.Stop(); }

  // Waits until the engine took the reported frame and finished what it started.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (waitable.pending.load() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EngineProbe::Between(engine2, [] {});
  }
  template <class F> auto Between(F&& f) { return EngineProbe::Between(engine2, std::forward<F>(f)); }
  int Ticks() { return Between([this] { return waitable.ticksBegun; }); }
  // Every pass reads joystick 0's buttons once, for its switch group.
  int Passes() { return Between([this] { return waitable.buttonQueries; }); }
  size_t Sent() { return Between([this] { return channel2.Sends().size(); }); }

  WaitableService waitable{4, GetParam()};
  RecordingChannel channel2;
  RelayEngine engine2{waitable, channel2};
};

TEST_P(WaitingEngine, AFrameOfAReadStickRunsOnePassAndStillSticksRunNone) {
  StartEngine();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Ticks(), 0) << "nothing timed to do: the engine sleeps";

  Between([this] { waitable.joys[0].pos.x = 1234; });
  waitable.Frame(1u << 0);
  Settle();
  EXPECT_EQ(Passes(), 1) << "one pass for the frame";
  EXPECT_EQ(Sent(), 1u);
  EXPECT_EQ(engine2.Snapshot().output.Analog(0), 1234);

  waitable.Frame(1u << 0); // a frame that changes nothing sends nothing
  Settle();
  EXPECT_EQ(Passes(), 2);
  EXPECT_EQ(Sent(), 1u);

  waitable.Frame(1u << 3); // nobody reads joystick 3
  Settle();
  EXPECT_EQ(Passes(), 2);
  EXPECT_EQ(Ticks(), 0) << "input passes need no drain of their own: TakeInput did it";
  EXPECT_EQ(Between([this] { return waitable.queriesOutsideTicks; }), 0)
      << "every query of an input pass answers from the reading TakeInput opened";
  EXPECT_EQ(Between([this] { return waitable.ticksEnded; }), 3) << "each take's reading is closed";
  // In the service's own epoll the engine hands over what its wait returned; over a plain
  // descriptor it knows no tags, and the service asks for itself.
  EXPECT_EQ(waitable.readyTakes.load(), GetParam() ? 3 : 0);
  EXPECT_EQ(waitable.strangeTags.load(), 0) << "the engine's own timer and commands are not the service's";
}

TEST_P(WaitingEngine, AnIndicationTicksUntilItEndsThenTheEngineSleepsAgain) {
  StartEngine();
  Between([this] { waitable.joys[0].pos.buttons = 1u << 2; });
  waitable.Frame(1u << 0);
  Settle();
  // The press switched the group; its indication walks three ticks, then nothing is timed.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (EngineProbe::IndicationLeft(engine2, 2) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(EngineProbe::IndicationLeft(engine2, 2), 0);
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
  StartEngine([&] { ++wakes; });
  Between([this] { waitable.joys[1].pos.buttons = 1; });
  engine2.Apply(engine_command::Learn{engine_command::Learn::Page::Axes, 1});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_GT(wakes.load(), 0);
  EngineOutcome o;
  engine2.TakeOutcome(o);
  EXPECT_EQ(o.axisLearned.buttons, 1u);

  engine2.Apply(engine_command::Status{2, true});
  const int before = Ticks();
  std::this_thread::sleep_for(60ms);
  EXPECT_GT(Ticks(), before) << "a shown status is read at the poll interval";
}

TEST_P(WaitingEngine, AFrameThatAQueryReadIsRelayedWithoutAFrameOfItsOwn) {
  StartEngine();
  // The stick moved, and its frame was read by a query's reading, not by an input take.
  Between([this] { waitable.joys[0].pos.x = 2222; });
  EXPECT_EQ(engine2.Ask([] { return 1; }), 1);
  Between([] {});
  EXPECT_EQ(engine2.Snapshot().output.Analog(0), 2222);
  EXPECT_EQ(Sent(), 1u);
}

TEST_P(WaitingEngine, AStickThatCannotBeGrabbedAgainAfterAReplugWakesTheWindowOnce) {
  std::atomic<int> wakes{0};
  StartEngine([&] { ++wakes; });
  Between([this] { waitable.replugGrabFailure = "Pad 1: Device or resource busy"; });
  waitable.Frame(1u << 1);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EngineOutcome o;
  engine2.TakeOutcome(o);
  EXPECT_EQ(o.grabFailure, "Pad 1: Device or resource busy");
  EXPECT_FALSE(o.failing) << "the relay goes on with the stick visible";
  waitable.Frame(1u << 1);
  Settle();
  engine2.TakeOutcome(o);
  EXPECT_EQ(o.grabFailure, "") << "handed over once";
}

TEST_P(WaitingEngine, AWaitThatFailsIsReportedAndRetriedWhileCommandsStillApply) {
  if (!GetParam()) GTEST_SKIP() << "only the service's own epoll can be broken under the engine";
  std::atomic<int> wakes{0};
  StartEngine([&] { ++wakes; });
  ASSERT_TRUE(waitable.BreakEpoll());
  engine2.Apply(engine_command::Status{-1, false}); // wakes the engine into the broken wait
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EngineOutcome o;
  engine2.TakeOutcome(o);
  EXPECT_NE(o.engineFailure.find("The relay cannot wait for its sticks"), std::string::npos) << o.engineFailure;
  // Commands still reach the engine between its tries, and it stops when told.
  engine2.Apply(engine_command::Relay{false});
  EXPECT_FALSE(engine2.Snapshot().relayOn);
  engine2.Stop();
  EXPECT_FALSE(engine2.Running());
}

INSTANTIATE_TEST_SUITE_P(Descriptor, WaitingEngine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "TheServicesOwnEpoll" : "APlainDescriptor";
                         });
#endif

} // namespace
} // namespace zorvan
