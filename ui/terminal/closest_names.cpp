/*
 * Looks up names near a typed one: both lookups fold the typed text and the candidates alike, then
 * return matches as given, one by smallest EditDistance, the other by substring.
 */
#include "ui/terminal/closest_names.h"

#include <algorithm>

namespace fenmora::ui {
namespace {

// The name with its blanks taken out and its ASCII letters in lower case.
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == ' ' || c == '\t') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the usual table: the distances from a's prefixes to b's prefixes of length j − 2, j − 1, j.
  std::vector<std::size_t> beforeLast(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
      // Swapped neighbours cost one edit on top of the row two back: "ab" to "ba" gives 0 + 1 = 1,
      // where replacing both gives 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], beforeLast[j - 2] + 1);
    }
    // After both swaps `last` is the row just filled and `beforeLast` the one before it; `row`
    // holds the oldest, which the next pass overwrites.
    std::swap(beforeLast, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::vector<std::string> ClosestNames(std::string_view typed, std::span<const std::string_view> names,
                                      std::size_t most) {
  const std::string folded = Folded(typed);
  // The limit only shrinks: six characters typed allow 3 edits, and once a name at distance 1
  // turns up, farther ones kept so far are dropped.
  std::size_t best = std::max<std::size_t>(1, folded.size() / 2);
  std::vector<std::string> closest;
  for (const std::string_view name : names) {
    const std::size_t distance = EditDistance(folded, Folded(name));
    if (distance > best) continue;
    if (distance < best) closest.clear();
    best = distance;
    if (closest.size() < most) closest.emplace_back(name);
  }
  return closest;
}

std::vector<std::string> NamesHolding(std::string_view typed, std::span<const std::string_view> names) {
  const std::string folded = Folded(typed);
  std::vector<std::string> holding;
  // Counted after folding, so "a " is one character and finds nothing.
  if (folded.size() < 2) return holding;
  for (const std::string_view name : names) {
    if (Folded(name).find(folded) != std::string::npos) holding.emplace_back(name);
  }
  return holding;
}

}  // namespace fenmora::ui
