// Every setting the runner reads reaches it: the entry takes only the names
// in kKnownSettings into the record, and a name left out of that array reads
// as absent however it is set. The runner's sources are read to find the
// names it declares and uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "runner/settings.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

const std::filesystem::path kRunnerSources = std::filesystem::path(PROJECT_SOURCE_DIR) / "runner";

// The setting constants settings.hpp declares, with their names.
std::map<std::string, std::string> declared_settings() {
  const std::string header = read_file(kRunnerSources / "settings.hpp");
  static const std::regex declaration(
      R"re(inline\s+constexpr\s+const\s+char\s*\*\s*(k\w+Setting)\s*=\s*"([^"]+)"\s*;)re");
  std::map<std::string, std::string> declared;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
       it != std::sregex_iterator(); ++it)
    declared.emplace((*it)[1].str(), (*it)[2].str());
  return declared;
}

// Each runner source file with its text.
std::map<std::string, std::string> runner_sources() {
  std::map<std::string, std::string> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kRunnerSources)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp"))
      sources.emplace(entry.path().lexically_relative(kRunnerSources).generic_string(),
                      read_file(entry.path()));
  }
  return sources;
}

TEST(Settings, EveryDeclaredSettingIsTakenIntoTheRecord) {
  const auto declared = declared_settings();
  // The declarations were found at all (a setting every run reads).
  ASSERT_EQ(declared.count("kTestThreadsSetting"), 1u);
  EXPECT_EQ(declared.at("kTestThreadsSetting"), "RUNNER_TEST_THREADS");

  const runner::Settings settings = runner::Settings::from_lookup(
      [](std::string_view name) { return std::optional<std::string>("set " + std::string(name)); });
  for (const auto& [constant, name] : declared) {
    EXPECT_EQ(settings.raw(name), "set " + name)
        << constant << " (" << name << ") is missing from kKnownSettings";
  }
}

TEST(Settings, TheRunnerReadsSettingsOnlyThroughTheDeclaredNames) {
  const auto declared = declared_settings();
  // A setting constant named anywhere in the runner is one of settings.hpp's;
  // one declared elsewhere would never be taken into the record.
  static const std::regex constant(R"(\bk[A-Z]\w*Setting\b)");
  // A name written out where a setting is read bypasses the constants.
  static const std::regex literal_read(R"((\btext_setting\s*\([^,()]*,|\braw\s*\()\s*")");
  bool found_a_use = false;
  for (const auto& [file, text] : runner_sources()) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant);
         it != std::sregex_iterator(); ++it) {
      const std::string name = it->str();
      if (file == "settings.hpp" || name == "kKnownSettings")
        continue;
      found_a_use = true;
      EXPECT_EQ(declared.count(name), 1u)
          << file << " uses " << name << ", which runner/settings.hpp does not declare";
    }
    EXPECT_FALSE(std::regex_search(text, literal_read))
        << file << " reads a setting by a written-out name instead of its constant";
  }
  EXPECT_TRUE(found_a_use);
}

}  // namespace
