#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenmora::ui {

// How many one-character edits (insert, delete, replace, or swap two neighbours) turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The names among `names` nearest to `typed`, for a "did you mean" after a mistyped one: compared with ASCII
// case and blanks left out (what a user gets wrong when typing "sony ericssonz1010"), the names at the
// smallest distance, in the order given, when that distance is at most half the typed name's length (at
// least 1); none when every name is further. At most `most` of them.
std::vector<std::string> ClosestNames(std::string_view typed, std::span<const std::string_view> names,
                                      std::size_t most);

// The names among `names` that hold `typed` ("Nokia" in "Nokia 3588"), compared the same way, in the order
// given; none when fewer than two characters are typed, which too many names would hold.
std::vector<std::string> NamesHolding(std::string_view typed, std::span<const std::string_view> names);

}  // namespace fenmora::ui
