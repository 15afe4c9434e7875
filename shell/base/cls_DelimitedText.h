#pragma once
// Splitting of delimited lists the way the service's lists are written: items end at the
// delimiter or at a blank or control character, a double-quoted item may hold either (a doubled
// quote inside stands for one), and a delimiter at the very end adds an empty item.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter = ',', char quote = '"');
