#pragma once
// Where a window opens, and a page that belongs to it: the window centred on the monitor's work
// area, the page beside the window where the work area has room (right first, then left),
// otherwise centred on it; always inside the work area, and never taller than it: one that is
// too tall scrolls, and takes a scroll bar's width more. In a face's pixels; a face measures the
// windows and the work area, and applies this.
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

// A page of the outer size wanted.width x wanted.height at wanted's place, as it fits the work
// area: no taller or wider than it (scrolling when too tall), and moved onto it.
constexpr PagePlace FitPage(const ScreenBox& wanted, const ScreenBox& work, int scrollBarWidth) noexcept {
  PagePlace place;
  place.scrolls = wanted.height > work.height;
  ScreenBox& box = place.box;
  box.height = place.scrolls ? work.height : wanted.height;
  box.width = place.scrolls ? wanted.width + scrollBarWidth : wanted.width;
  if (box.width > work.width) box.width = work.width;
  box.left = ClampInto(wanted.left, box.width, work.left, work.right());
  box.top = ClampInto(wanted.top, box.height, work.top, work.bottom());
  return place;
}

// A window or page of the outer size width x height with its whole content, centred on the box
// on and fitted to the work area.
constexpr PagePlace CentrePage(const ScreenBox& on, int width, int height, const ScreenBox& work,
                               int scrollBarWidth) noexcept {
  const ScreenBox fitted = FitPage({work.left, work.top, width, height}, work, scrollBarWidth).box;
  return FitPage({on.left + (on.width - fitted.width) / 2, on.top + (on.height - fitted.height) / 2, width, height},
                 work, scrollBarWidth);
}

// owner: the window's outer box; width, height: the page's outer size with its whole content;
// gap: the room left between the two.
constexpr PagePlace PlacePage(const ScreenBox& owner, int width, int height, const ScreenBox& work,
                              int scrollBarWidth, int gap) noexcept {
  const int w = FitPage({work.left, work.top, width, height}, work, scrollBarWidth).box.width;
  if (owner.right() + gap + w <= work.right())
    return FitPage({owner.right() + gap, owner.top, width, height}, work, scrollBarWidth);
  if (owner.left - gap - w >= work.left)
    return FitPage({owner.left - gap - w, owner.top, width, height}, work, scrollBarWidth);
  return CentrePage(owner, width, height, work, scrollBarWidth);
}

} // namespace zorvan
