// zorvan_floor_forwarder SOURCE_EVENT_NODE [--grab] [--epoll]: the latency floor, as a process of
// its own like the program; --grab takes the source's events for the forwarder alone, --epoll
// sleeps in epoll_wait rather than in the read.
#include "FloorForwarder.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  zorvan::kernel::FloorOptions options;
  bool known = argc >= 2;
  for (int i = 2; i < argc && known; ++i) {
    if (std::strcmp(argv[i], "--grab") == 0)
      options.grab = true;
    else if (std::strcmp(argv[i], "--epoll") == 0)
      options.epoll = true;
    else
      known = false;
  }
  if (!known) {
    std::fprintf(stderr, "usage: %s /dev/input/eventN [--grab] [--epoll]\n", argv[0]);
    return 2;
  }
  return zorvan::kernel::RunFloorForwarder(argv[1], options);
}
