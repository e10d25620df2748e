#pragma once
#include "UinputStick.h"

#include <gtest/gtest.h>

#include <string>

// Skips the test where uinput is missing, or fails it where it is required.
#define ZORVAN_NEED_UINPUT()                                                                   \
  do {                                                                                         \
    std::string zorvanWhy_;                                                                    \
    if (!::zorvan::kernel::UinputUsable(zorvanWhy_)) {                                         \
      if (::zorvan::kernel::UinputRequired()) FAIL() << zorvanWhy_;                            \
      GTEST_SKIP() << zorvanWhy_;                                                              \
    }                                                                                          \
  } while (false)
