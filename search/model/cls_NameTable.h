#pragma once
// Exact lookups in the fixed name tables of the model's enumerations: the stored forms name an
// operator and a type in every criterion.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

// Equal runs of N bytes, compared eight at a time: the last eight first (the names of one table
// share their first letters), then the rest.
inline bool SameBytes(const char* A, const char* B, size_t N) {
  if (N < 8) return std::memcmp(A, B, N) == 0;
  const auto word = [](const char* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (word(A + N - 8) != word(B + N - 8)) return false;
  for (size_t i = 0; i + 8 < N; i += 8)
    if (word(A + i) != word(B + i)) return false;
  return true;
}

// The names grouped by length, so a lookup compares only the names as long as the text, and
// those from the end (the names of one table share their first letters).
template <size_t N>
class TNameTable {
 public:
  static constexpr size_t MaxLength = 40;

  constexpr explicit TNameTable(const std::array<std::string_view, N>& Names) : fNames(Names) {
    std::array<uint8_t, MaxLength + 2> count{};
    for (const std::string_view name : Names) {
      if (name.size() > MaxLength) throw std::length_error("name too long for the table");
      ++count[name.size() + 1];
    }
    for (size_t len = 1; len < fStart.size(); ++len) fStart[len] = static_cast<uint8_t>(fStart[len - 1] + count[len]);
    std::array<uint8_t, MaxLength + 1> next{};
    for (size_t len = 0; len <= MaxLength; ++len) next[len] = fStart[len];
    for (size_t i = 0; i < N; ++i) fOrder[next[Names[i].size()]++] = static_cast<uint8_t>(i);
  }

  // The index of the name equal to Text, or -1.
  constexpr int Find(std::string_view Text) const {
    if (Text.size() > MaxLength) return -1;
    for (size_t k = fStart[Text.size()]; k < fStart[Text.size() + 1]; ++k)
      if (Same(fNames[fOrder[k]], Text)) return fOrder[k];
    return -1;
  }

 private:
  // Equal texts of equal length.
  static constexpr bool Same(std::string_view a, std::string_view b) {
    if (std::is_constant_evaluated()) return a == b;
    return SameBytes(a.data(), b.data(), a.size());
  }

  std::array<std::string_view, N> fNames;
  std::array<uint8_t, MaxLength + 2> fStart{};
  std::array<uint8_t, N> fOrder{};
};
