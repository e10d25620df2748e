#pragma once
// What the relay engine's thread sleeps on: the poll tick, the sticks' input and the window's
// commands. One backend per system, picked in CreateEngineWaiter.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zorvan {

class EngineWaiter {
public:
  enum Woke : unsigned { kTick = 1, kInput = 2, kCommand = 4, kFailed = 8 };

  virtual ~EngineWaiter() = default;
  // Also wakes when this descriptor turns readable (-1: none). False when it cannot be
  // watched; the engine then polls on its tick.
  virtual bool WatchInput(int descriptor) = 0;
  // A tick every interval from now on; zero stops the ticks. Setting the interval again
  // starts its phase over, as a stopped and restarted timer does. Why the system refused the
  // timer, or empty.
  virtual std::string SetTicks(std::chrono::milliseconds interval) = 0;
  // Blocks until a tick is due, input is pending or Notify was called, and says which (bits
  // of Woke); 0 once `timeout` has passed (a negative one never passes). Ticks missed while
  // the caller was busy count as one. kFailed: the system refused the wait (Failure says why).
  virtual unsigned Wait(std::chrono::milliseconds timeout) = 0;
  virtual std::string Failure() const { return {}; }
  // From any thread.
  virtual void Notify() = 0;
  // Where the waiter waits in the input descriptor's own epoll: the tags of that descriptor's
  // events the last Wait took, for the service to read without asking its epoll again.
  // Empty otherwise.
  virtual std::span<const uint64_t> ReadyInput() const { return {}; }
};

// Throws Exception when the system gives none of what it needs.
std::unique_ptr<EngineWaiter> CreateEngineWaiter();

} // namespace zorvan
