/*
 * Copies the known settings out of a lookup into one map, so later reads see that snapshot and not
 * the source. An absent setting has no map entry and reads back as nullopt.
 */
#include "runner/settings.hpp"

#include "platform/utf8.hpp"

namespace runner {

Settings Settings::from_lookup(
    const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  Settings settings;
  for (const char* name : kKnownSettings) {
    // A present but empty value is stored, so it stays distinct from an absent one.
    if (std::optional<std::string> value = lookup(name))
      settings.values_.emplace(name, std::move(*value));
  }
  return settings;
}

std::optional<std::string> Settings::raw(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

SettingLookup Settings::lookup() const {
  // The function holds a pointer to this record, not a copy, so the record must outlive it.
  return [this](const char* name) { return raw(name); };
}

namespace {

std::optional<std::string> only_text(std::optional<std::string> value) {
  if (value && !platform::is_valid_utf8(*value))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> text_setting(const SettingLookup& lookup, const char* name) {
  return only_text(lookup(name));
}

std::optional<std::string> text_setting(const Settings& settings, const char* name) {
  return only_text(settings.raw(name));
}

}  // namespace runner
