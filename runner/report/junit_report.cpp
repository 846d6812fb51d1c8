/*
 * Collects the finished tests of a run and writes them as one XML document at its end. run_started
 * sends just the XML declaration, test_finished stores a Row without writing, and run_finished
 * joins the rows with the counts of the summary and sends the rest in a single write. Text passes
 * through xml_safe_text first, which deals with what XML cannot hold, and then gets the escaping
 * of an attribute or of a CDATA section. The rows live in memory until the end, so a run that
 * stops early leaves no results in the output.
 */
#include "runner/report/junit_report.hpp"

#include <cstdio>

#include "platform/utf8.hpp"
#include "runner/report/report_numbers.hpp"

namespace runner {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The search goes on behind the inserted text, so a replacement that itself contains `from`, as
// the first one in cdata_text does, is not replaced again without end. `from` must not be empty,
// since an empty string is found at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string trimmed(std::string_view text) {
  const std::string_view space = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(space);
  // Text of nothing but white space, or no text at all, gives an empty string.
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

// XML 1.0 has no way at all to carry these characters, not even as
// references: control characters other than tab, line break and carriage
// return, and U+FFFE and U+FFFF.
bool forbidden_in_xml(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// Bytes as XML character data: invalid UTF-8 becomes U+FFFD and each
// character that XML forbids becomes the visible text \u00XX (\uXXXX),
// as in the JSON report.
std::string xml_safe_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const platform::Utf8Char character = platform::read_utf8_char(bytes, i);
    const char32_t c = character.code_point;
    if (!character.valid) {
      platform::append_utf8(out, platform::kReplacementCharacter);
    } else if (forbidden_in_xml(c)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(c >> shift) & 0xF];
    } else {
      out.append(bytes.substr(i, character.length));
    }
    // Applies to invalid input too, so the loop relies on a length of at least 1 there in order to
    // end.
    i += character.length;
  }
  return out;
}

std::string quoted_attribute(std::string_view bytes) {
  return "\"" + xml_attribute_text(bytes) + "\"";
}

}  // namespace

std::pair<std::string, std::string> junit_class_and_name(const TestDescriptor& desc) {
  const std::string& name = desc.name;
  switch (desc.test_kind) {
    case Kind::Unit: {
      // The last separator counts, so all enclosing scopes form the class: "a::b::c" gives "a::b"
      // and "c".
      const std::size_t last = name.rfind("::");
      if (last == std::string::npos)
        return {std::string(kTopLevelClassWord), name};
      return {name.substr(0, last), name.substr(last + 2)};
    }
    case Kind::DocTest: {
      // A name without the separator has no class part of its own; one with
      // several separators is split at the first.
      const std::size_t at = name.find(" - ");
      if (at == std::string::npos)
        return {"doctest", trimmed(name)};
      // The 3 skips the separator itself: "guide - part - two" gives "guide" and "part - two".
      return {trimmed(std::string_view(name).substr(0, at)),
              trimmed(std::string_view(name).substr(at + 3))};
    }
    case Kind::Integration:
      return {"integration", name};
    case Kind::Unknown:
      return {"unknown", name};
  }
  // Each case above returns, so this serves a value that none of them names.
  return {"unknown", name};
}

// Tabs and line breaks must become references, because an XML parser turns literal ones in an
// attribute value into spaces. An apostrophe can stay, since quoted_attribute encloses the value
// in double quotes.
std::string xml_attribute_text(std::string_view bytes) {
  const std::string text = xml_safe_text(bytes);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// The order of the replacements matters. Section ends found in the text itself are split first,
// because the later steps insert real section ends that must stay whole. The last step drops the
// empty sections that arise between adjacent line breaks, so two breaks in a row become two
// references side by side.
std::string cdata_text(std::string_view text) {
  std::string out = xml_safe_text(text);
  replace_all(out, "]]>", "]]]]><![CDATA[>");
  replace_all(out, "<?", "<]]><![CDATA[?");
  replace_all(out, "\n", "]]>&#xA;<![CDATA[");
  replace_all(out, "<![CDATA[]]>", "");
  return "<![CDATA[" + out + "]]>";
}

JunitReport::JunitReport(ReportStream stream, bool show_output)
    : stream_(std::move(stream)), show_output_(show_output) {}

IoStatus JunitReport::run_started(const RunStarted&) {
  return stream_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

IoStatus JunitReport::test_finished(const TestFinished& event) {
  const TestOutcome::Kind kind = event.outcome.kind;
  if (kind == TestOutcome::Kind::Ignored)
    return {};  // counted in skipped, no row
  auto [class_name, test_name] = junit_class_and_name(event.desc);
  Row row{std::move(class_name), std::move(test_name), kind, {}, 0, {}};
  if (kind == TestOutcome::Kind::FailedWithMessage)
    row.message = event.outcome.message;
  // A test without a measured time is written with 0 seconds, as the time attribute is always
  // present.
  row.seconds = kind == TestOutcome::Kind::Bench
                    ? event.outcome.bench.sum
                    : seconds_of(event.exec_time.value_or(Duration::zero()));
  // Tests over their time limit and benchmarks are left out here, and row_text writes no output
  // for them either.
  const bool shows_output = kind == TestOutcome::Kind::Failed ||
                            kind == TestOutcome::Kind::FailedWithMessage ||
                            (kind == TestOutcome::Kind::Ok && show_output_);
  if (shows_output)
    row.output = event.output;
  rows_.push_back(std::move(row));
  return {};
}

// system_out is either empty or a complete element, so the failure cases can append it unchecked.
// A passed test checks it to choose between the self-closing form and one with content.
std::string JunitReport::row_text(const Row& row) {
  const std::string attributes = "classname=" + quoted_attribute(row.class_name) +
                                 " name=" + quoted_attribute(row.test_name) + " time=\"" +
                                 shortest_decimal(row.seconds) + "\"";
  const std::string system_out = row.output.empty()
                                     ? std::string()
                                     : "<system-out>" + cdata_text(row.output) + "</system-out>";
  switch (row.kind) {
    case TestOutcome::Kind::Ok:
      if (system_out.empty())
        return "<testcase " + attributes + "/>";
      return "<testcase " + attributes + ">" + system_out + "</testcase>";
    case TestOutcome::Kind::Failed:
      return "<testcase " + attributes + "><failure type=\"assert\"/>" + system_out + "</testcase>";
    case TestOutcome::Kind::FailedWithMessage:
      return "<testcase " + attributes + "><failure message=" + quoted_attribute(row.message) +
             " type=\"assert\"/>" + system_out + "</testcase>";
    case TestOutcome::Kind::TimeLimitExceeded:
      return "<testcase " + attributes + "><failure type=\"timeout\"/></testcase>";
    case TestOutcome::Kind::Bench:
      // The prefix sets benchmarks apart from tests of the same class: "a::b" becomes
      // "benchmark::a::b".
      return "<testcase classname=" + quoted_attribute("benchmark::" + row.class_name) +
             " name=" + quoted_attribute(row.test_name) + " time=\"" +
             shortest_decimal(row.seconds) + "\" />";
    // test_finished stores no row of this kind.
    case TestOutcome::Kind::Ignored:
      break;
  }
  return {};
}

// Ignored tests count in the skipped figure but have no row. Errors are fixed at 0, since timeouts
// too are written as failures.
RunVerdict JunitReport::run_finished(const RunFinished& event) {
  const RunSummary& summary = event.summary;
  std::string doc = "<testsuites>";
  doc += R"(<testsuite name="test" package="test" id="0" errors="0" failures=")" +
         std::to_string(summary.failed) + R"(" tests=")" + std::to_string(summary.total) +
         R"(" skipped=")" + std::to_string(summary.ignored) + R"(" >)";
  for (const Row& row : rows_)
    doc += row_text(row);
  doc += "<system-out/><system-err/></testsuite></testsuites>\n";
  // The document holds its own copy of the text by now, so the rows can go before the write,
  // whether or not that succeeds.
  rows_.clear();

  if (IoStatus error = stream_.write(doc))
    return {error, false};
  if (IoStatus error = stream_.flush())
    return {error, false};
  return {{}, summary.failed == 0};
}

}  // namespace runner
