/*
 * Places the crumbs left to right after hiding as many of the oldest as the width demands.
 */
#include "cls_BreadcrumbLayout.h"

TBreadcrumbLayout LayoutBreadcrumbs(int ClientWidth, int ClientHeight, const std::vector<TCrumbSize>& Crumbs) {
  TBreadcrumbLayout layout;
  layout.Crumbs.resize(Crumbs.size());
  long long total = 0;
  for (const TCrumbSize& crumb : Crumbs) total += crumb.Width;

  int hidden = 0;
  int margin = 4;
  const int count = static_cast<int>(Crumbs.size());
  // With a width of 100 and crumbs of 50, 40 and 30, 120 exceeds 96, so the first goes; 70 then
  // fits in 80, the room left beside the history crumb.
  while (ClientWidth - margin < total && hidden < count) {
    total -= Crumbs[static_cast<std::size_t>(hidden)].Width;
    ++hidden;
    margin = HistoryCrumbWidth;
  }
  layout.HiddenCount = hidden;

  int x = hidden > 0 ? HistoryCrumbWidth : 2;
  for (int i = hidden; i < count; ++i) {
    const TCrumbSize& size = Crumbs[static_cast<std::size_t>(i)];
    layout.Crumbs[static_cast<std::size_t>(i)] = TCrumbPlace{true, x, 2, size.Width, size.Height};
    x += size.Width + 2;
  }
  if (hidden > 0) layout.History = TCrumbPlace{true, 2, 2, HistoryCrumbWidth, ClientHeight - 4};
  return layout;
}
