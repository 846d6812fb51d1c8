#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/environment_block_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

// The name of an entry "NAME=VALUE". Names of the hidden per-drive entries
// start with "=", which is part of the name.
std::wstring_view entry_name(std::wstring_view entry) {
  const std::size_t equals = entry.find(L'=', 1);
  return entry.substr(0, equals);
}

// The system's comparison of names: ordinal, after upper-casing both.
int compare_names(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

}  // namespace

std::wstring environment_block(std::vector<std::wstring> entries,
                               const std::vector<std::pair<std::string, std::string>>& on_top) {
  for (const auto& [name, value] : on_top) {
    const std::wstring wide_name = to_wide(name);
    std::erase_if(entries, [&](const std::wstring& entry) {
      return compare_names(entry_name(entry), wide_name) == CSTR_EQUAL;
    });
    entries.push_back(wide_name + L"=" + to_wide(value));
  }
  // Programs that look a variable up in the block may rely on the order,
  // and would miss one that was added at the end.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return compare_names(entry_name(a), entry_name(b)) == CSTR_LESS_THAN;
                   });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  if (entries.empty())
    block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace platform
