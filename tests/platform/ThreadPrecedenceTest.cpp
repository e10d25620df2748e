#include "ThreadPrecedence.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#endif

namespace zorvan {
namespace {

#if defined(__linux__)
int NiceOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// Each case runs on a thread of its own, as the window's, with a "relay" thread it made first;
// this test's own thread is never lowered.
TEST(ThreadPrecedence, TheWindowsThreadGoesLowerAndTheRelaysStaysWhereItWas) {
  const int base = NiceOf(gettid());
  const struct {
    int startAbove; // the window thread's nice before the call, over this test's
    int expected;   // its nice after, over this test's
    bool lowered;
  } cases[] = {{0, kWindowNice, true}, {17, 19, true}, {19, 19, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startAbove);
    if (base + c.startAbove > 19) continue;
    int window = -100, relay = -100;
    bool lowered = false;
    std::thread([&] {
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), base + c.startAbove), 0);
      std::atomic<pid_t> relayId{0};
      std::atomic<bool> done{false};
      std::thread relayThread([&] {
        relayId = gettid();
        while (!done.load()) std::this_thread::yield();
      });
      while (relayId.load() == 0) std::this_thread::yield();
      lowered = YieldThreadToRelay();
      window = NiceOf(gettid());
      relay = NiceOf(relayId.load());
      done = true;
      relayThread.join();
    }).join();
    EXPECT_EQ(lowered, c.lowered);
    EXPECT_EQ(window, std::min(base + c.expected, 19));
    EXPECT_EQ(relay, base + c.startAbove) << "the relay's thread keeps its priority";
  }
  EXPECT_EQ(NiceOf(gettid()), base);
}
#endif

} // namespace
} // namespace zorvan
