#pragma once
// Where the crumbs of a breadcrumb bar go: the oldest crumbs are hidden until the rest fit,
// and a history crumb at the left then stands for the hidden ones.

#include <cstddef>
#include <vector>

struct TCrumbSize {
  int Width = 0;
  int Height = 0;
};

struct TCrumbPlace {
  bool Visible = false;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

struct TBreadcrumbLayout {
  int HiddenCount = 0;
  std::vector<TCrumbPlace> Crumbs;  // one per crumb, in history order
  TCrumbPlace History;              // the history crumb
};

inline constexpr int HistoryCrumbWidth = 20;

TBreadcrumbLayout LayoutBreadcrumbs(int ClientWidth, int ClientHeight, const std::vector<TCrumbSize>& Crumbs);
