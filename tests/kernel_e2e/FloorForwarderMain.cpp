// zorvan_floor_forwarder SOURCE_EVENT_NODE: the latency floor, as a process of its own like the program.
#include "FloorForwarder.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s /dev/input/eventN\n", argv[0]);
    return 2;
  }
  return zorvan::kernel::RunFloorForwarder(argv[1]);
}
