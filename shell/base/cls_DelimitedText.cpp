/*
 * Cuts a delimited text into items in one pass, resolving quotes on the way; a lone blank
 * separates items just as the delimiter does, so "a b" and "a,b" give the same two.
 */
#include "cls_DelimitedText.h"

namespace {
// The null character is excluded because at() returns it past the end; otherwise the loops that
// skip blanks would never stop there.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter, char quote) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = text.size();
  auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  while (IsBlank(at(p))) ++p;
  while (p < n) {
    std::string item;
    if (at(p) == quote) {
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (at(p + 1) == quote) {
            item += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (IsBlank(at(p))) ++p;
    if (at(p) == delimiter) {
      // For "a," the delimiter is the last character, so the empty item is added here; the outer
      // loop ends before it could.
      if (p + 1 >= n) items.emplace_back();
      do {
        ++p;
      } while (IsBlank(at(p)));
    }
  }
  return items;
}
