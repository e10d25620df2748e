/*
 * Checks that percentiles are picked by nearest rank from unordered samples, with 0 for none, and
 * that a summary turns nanoseconds into microseconds.
 */
#include "Latency.h"

#include <gtest/gtest.h>

using zorvan::kernel::Percentile;
using zorvan::kernel::Summarise;

TEST(LatencyMath, NearestRankPercentiles) {
  struct Case { std::vector<int64_t> samples; double p; int64_t expected; };
  const Case cases[] = {
      {{}, 50, 0},
      {{7}, 50, 7},
      {{7}, 99, 7},
      {{4, 1, 3, 2}, 50, 2},   // rank ceil(2) = 2
      {{4, 1, 3, 2}, 51, 3},   // rank ceil(2.04) = 3
      {{5, 1, 4, 2, 3}, 50, 3},
      {{5, 1, 4, 2, 3}, 100, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(Percentile(c.samples, c.p), c.expected) << "p" << c.p;
}

TEST(LatencyMath, NinetyNinthOfAThousandIgnoresOnlyTheTenWorst) {
  std::vector<int64_t> samples;
  // Descending input gives the right ranks only if the summary orders it.
  for (int64_t i = 1000; i >= 1; --i) samples.push_back(i * 1000);
  const auto s = Summarise(samples);
  // Rank 500 is taken as it stands; averaging it with rank 501 would give 500.5.
  EXPECT_DOUBLE_EQ(s.p50Us, 500);
  EXPECT_DOUBLE_EQ(s.p99Us, 990);
  EXPECT_DOUBLE_EQ(s.minUs, 1);
  EXPECT_DOUBLE_EQ(s.maxUs, 1000);
  EXPECT_DOUBLE_EQ(s.meanUs, 500.5);
}
