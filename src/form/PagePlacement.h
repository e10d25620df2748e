#pragma once
// Where a page that belongs to a window opens: beside the window where the monitor's work area
// has room (right first, then left), otherwise centred on it; always inside the work area, and
// never taller than it: a page that is too tall scrolls, and takes a scroll bar's width more.
// In a face's pixels; a face measures the window, the page and the work area, and applies this.
namespace zorvan {

struct ScreenBox {
  int left = 0, top = 0, width = 0, height = 0;
  constexpr int right() const noexcept { return left + width; }
  constexpr int bottom() const noexcept { return top + height; }
  friend constexpr bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

struct PagePlace {
  ScreenBox box;
  bool scrolls = false;
};

constexpr int ClampInto(int start, int length, int low, int high) noexcept {
  if (start + length > high) start = high - length;
  return start < low ? low : start;
}

// owner: the window's outer box; width, height: the page's outer size with its whole content;
// gap: the room left between the two.
constexpr PagePlace PlacePage(const ScreenBox& owner, int width, int height, const ScreenBox& work,
                              int scrollBarWidth, int gap) noexcept {
  PagePlace place;
  place.scrolls = height > work.height;
  ScreenBox& box = place.box;
  box.height = place.scrolls ? work.height : height;
  box.width = (place.scrolls ? width + scrollBarWidth : width);
  if (box.width > work.width) box.width = work.width;
  const int top = ClampInto(owner.top, box.height, work.top, work.bottom());
  if (owner.right() + gap + box.width <= work.right()) {
    box.left = owner.right() + gap;
    box.top = top;
  } else if (owner.left - gap - box.width >= work.left) {
    box.left = owner.left - gap - box.width;
    box.top = top;
  } else {
    box.left = ClampInto(owner.left + (owner.width - box.width) / 2, box.width, work.left, work.right());
    box.top = ClampInto(owner.top + (owner.height - box.height) / 2, box.height, work.top, work.bottom());
  }
  return place;
}

} // namespace zorvan
