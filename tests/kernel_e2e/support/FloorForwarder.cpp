/*
 * Clones the axes and keys of an evdev source onto a uinput device, then copies its events across
 * until something fails. Setup runs as a chain on rc: after the first error the remaining steps
 * are skipped and the copy loop is never entered. The loop gathers events in a buffer and writes
 * them out at the report that closes a frame. Setup errors give exit code 2, read or write errors
 * 1, and both paths share the cleanup at the end.
 */
#include "FloorForwarder.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace zorvan::kernel {

int RunFloorForwarder(const std::string& sourceNode, FloorOptions options) {
  const int fd = open(sourceNode.c_str(), O_RDONLY | O_CLOEXEC | (options.epoll ? O_NONBLOCK : 0));
  if (fd < 0) {
    std::fprintf(stderr, "floor forwarder: open %s: %s\n", sourceNode.c_str(), std::strerror(errno));
    return 2;
  }
  libevdev* source = nullptr;
  libevdev* shape = nullptr;
  libevdev_uinput* out = nullptr;
  int status = 0;
  int rc = libevdev_new_from_fd(fd, &source);
  if (rc == 0 && options.grab) rc = libevdev_grab(source, LIBEVDEV_GRAB);
  if (rc == 0) {
    shape = libevdev_new();
    libevdev_set_name(shape, options.epoll ? kEpollFloorName : kFloorName);
    libevdev_set_id_bustype(shape, BUS_VIRTUAL);
    libevdev_set_id_vendor(shape, kFloorVendor);
    libevdev_set_id_product(shape, 0x5a02);
    // The range travels with the axis: the source's absinfo is handed over, so values need no
    // rescaling on the way through.
    for (unsigned code = 0; code <= ABS_MAX && rc == 0; ++code)
      if (libevdev_has_event_code(source, EV_ABS, code))
        rc = libevdev_enable_event_code(shape, EV_ABS, code, libevdev_get_abs_info(source, code));
    for (unsigned code = 0; code <= KEY_MAX && rc == 0; ++code)
      if (libevdev_has_event_code(source, EV_KEY, code))
        rc = libevdev_enable_event_code(shape, EV_KEY, code, nullptr);
    // OPEN_MANAGED makes libevdev open the uinput node and close it on destroy, so there is no
    // close for it below.
    if (rc == 0) rc = libevdev_uinput_create_from_device(shape, LIBEVDEV_UINPUT_OPEN_MANAGED, &out);
  }
  // Stays -1 without the option, so epoll >= 0 later also tells which way of sleeping is in use.
  const int epoll = options.epoll && rc == 0 ? epoll_create1(EPOLL_CLOEXEC) : -1;
  if (epoll >= 0) {
    epoll_event watch{};
    watch.events = EPOLLIN;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watch) != 0) rc = -errno;
  } else if (options.epoll && rc == 0) {
    rc = -errno;
  }
  if (rc != 0) {
    std::fprintf(stderr, "floor forwarder: setup failed: %s\n", std::strerror(-rc));
    status = 2;
  }
  // A frame goes out in one write, as the program sends it: the floor is the least a forwarder
  // can do per frame.
  input_event frame[64];
  size_t count = 0;
  while (status == 0) {
    input_event ev{};
    rc = libevdev_next_event(source, LIBEVDEV_READ_FLAG_NORMAL | LIBEVDEV_READ_FLAG_BLOCKING, &ev);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
      const bool report = ev.type == EV_SYN && ev.code == SYN_REPORT;
      // Other event types, such as EV_MSC, are dropped because the clone never enabled them.
      if ((ev.type == EV_ABS || ev.type == EV_KEY || report) && count < std::size(frame)) frame[count++] = ev;
      // A full buffer is flushed even without a report: a frame of 70 events goes out as 64 and
      // then 6.
      if (report || count == std::size(frame)) {
        const auto bytes = static_cast<ssize_t>(count * sizeof(input_event));
        if (::write(libevdev_uinput_get_fd(out), frame, static_cast<size_t>(bytes)) != bytes) {
          std::fprintf(stderr, "floor forwarder: write: %s\n", std::strerror(errno));
          status = 1;
        }
        count = 0;
      }
    } else if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      // Fell behind: take the resynced state and go on; a test that counts on every event notices.
      while (rc == LIBEVDEV_READ_STATUS_SYNC) rc = libevdev_next_event(source, LIBEVDEV_READ_FLAG_SYNC, &ev);
    } else if (rc == -EAGAIN && epoll >= 0) {
      epoll_event ready{};
      while (epoll_wait(epoll, &ready, 1, -1) < 0 && errno == EINTR) {
      }
    } else if (rc != -EAGAIN && rc != -EINTR) {
      std::fprintf(stderr, "floor forwarder: read: %s\n", std::strerror(-rc));
      status = 1;
    }
  }
  if (epoll >= 0) close(epoll);
  libevdev_uinput_destroy(out);
  libevdev_free(shape);
  libevdev_free(source);
  close(fd);
  return status;
}

} // namespace zorvan::kernel
