/*
 * Turns the words after the program name into a Command value, or into an Error whose one-line
 * text points to the matching help. parse_command_line picks a parser by the first word. That
 * parser looks for a help request first, then splits the rest into positionals and options, checks
 * the channel name and builds the command. Nothing is executed or printed here, and calls share no
 * state beyond constants. The channel name rules can also be called on their own, through
 * channel_name_problem.
 */
#include "vesk/command_line.hpp"

#include <charconv>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/utf8.hpp"

namespace vesk {
namespace {

// Counts UTF-8 bytes, not characters, for channel and sender names alike: 200 bytes pass and 201
// are refused, so 100 two-byte letters such as U+00FC just fit.
constexpr std::size_t kMaxNameBytes = 200;

using Args = std::span<const std::string>;

// An argument echoed back inside a one-line message: control characters and
// bytes that are not UTF-8 are shown as escapes, so the message stays on its
// line and stays text.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Takes an unsigned char so that the shift yields an index from 0 to 15; a negative char would
  // index before kHex. The byte 0x1b comes out as \x1b.
  auto escape = [&](std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  };
  std::string out = "'";
  // The step is the decoded length added at the end of the body, so the loop ends only if
  // read_utf8_char reports at least one byte, for invalid input too.
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Char next = platform::read_utf8_char(text, at);
    const auto c = static_cast<unsigned char>(text[at]);
    if (!next.valid) {
      for (std::size_t i = 0; i < next.length; ++i)
        escape(out, static_cast<unsigned char>(text[at + i]));
    } else if (c < 0x20 || c == 0x7f) {
      // Control characters are a single byte in UTF-8, so the first byte c is the whole character
      // here.
      escape(out, c);
    } else {
      out.append(text.substr(at, next.length));
    }
    at += next.length;
  }
  out += '\'';
  return out;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, the same with the superscript
// digits 1, 2 and 3 (COM\u00b9 ...), CONIN$ and CONOUT$ name devices in every
// directory on Windows, in any ASCII case and whatever extension follows.
bool names_a_windows_device(std::string_view name) {
  // Without a dot, find gives npos and substr keeps the whole name. "nul.txt" is cut to "nul", and
  // "CON .log" to "CON ", whose blank the loop below removes.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ')
    stem.remove_suffix(1);
  // Maps ASCII letters by hand, whatever the locale, and leaves bytes of multi-byte characters
  // alone, so the superscript digits can still be compared byte for byte at the end.
  std::string upper;
  for (char c : stem)
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$")
    return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
    return false;
  // The prefix test above guarantees three bytes to skip. "COM7" leaves "7" and is reserved; "COM"
  // leaves nothing, "COM0" leaves "0" and "COM10" leaves "10", and these three are ordinary names.
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1)
    return number[0] >= '1' && number[0] <= '9';
  // U+00B9, U+00B2 and U+00B3 in UTF-8.
  return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

// Names the command twice, as prefix and in the help hint: "send" with "missing sender name"
// becomes "send: missing sender name (see 'vesk send --help')".
Error usage(std::string_view command, const std::string& problem) {
  std::string message(command);
  message += ": ";
  message += problem;
  message += " (see 'vesk ";
  message += command;
  message += " --help')";
  return Error{message};
}

// A lone "-" counts as a positional. "--" passes this test as well, so callers that give it a
// meaning of its own must compare for it first, as positionals does.
bool is_option(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// `--help` or `-h` before any `--` asks for help, whatever else is wrong.
bool asks_for_help(Args args) {
  // Looks at option values too, since it knows nothing of options: "poll ch listen
  // --pulse-interval -h" shows the help instead of complaining about the interval.
  for (const auto& arg : args) {
    if (arg == "--")
      return false;
    if (arg == "--help" || arg == "-h")
      return true;
  }
  return false;
}

// Bridges the two error styles: the empty string that means "no problem" becomes nullopt, and a
// problem text becomes a usage error of the given command.
std::optional<Error> check_channel(std::string_view command, const std::string& channel) {
  std::string problem = channel_name_problem(channel);
  if (problem.empty())
    return std::nullopt;
  return usage(command, problem);
}

// The default of 1000 is plain text here. parse_poll sets the interval only when the option is
// given, so the real default is the initial value in PollCommand, and the two must be kept in
// step.
const char* const kPollHelp =
    "Usage: vesk poll CH [listen [--setup] [--pulse-interval MS]]\n"
    "\n"
    "Without 'listen', claims and prints the pending messages of channel CH once.\n"
    "With 'listen', runs as the channel's stream listener: it starts a session,\n"
    "writes the session id to $ZAF_HOME/veskery/CH/info.json, and every pulse\n"
    "claims and prints the channel's pending messages, one line each:\n"
    "  [CH] SENDER: BODY\n"
    "A line feed, carriage return, tab, backslash or other control character in\n"
    "any field is escaped (\\n, \\r, \\t, \\\\, \\xHH), so one message is always one\n"
    "line.\n"
    "The listener runs until 'vesk stop CH', a termination signal, the removal\n"
    "of its home, state directory, channel directory or database, or the end of\n"
    "the reader of its standard output.\n"
    "A message is printed by exactly one listener, hook check or poll, even if\n"
    "one of them is killed: a claim whose process died before its line was\n"
    "printed goes back. Only a process killed between printing a line and\n"
    "recording it lets that message be printed again.\n"
    "\n"
    "Options:\n"
    "  --setup              also register the session id in the agent host's\n"
    "                       $HOME/.claude/LIVE_AGENT_IDS.json\n"
    "  --pulse-interval MS  milliseconds between two pulses (default 1000)\n"
    "  -h, --help           show this help\n";

const char* const kSendHelp =
    "Usage: vesk send CH SENDER\n"
    "\n"
    "Posts one message from SENDER to channel CH. The body is standard input\n"
    "with one trailing line end (a line feed, or a carriage return and a line\n"
    "feed) removed. Exits 0 once the message is stored on disk; it waits there\n"
    "until a listener, a hook check or a poll of CH delivers it.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help\n";

const char* const kHookCheckHelp =
    "Usage: vesk hook-check\n"
    "\n"
    "Reads {\"session_id\": \"...\"} from standard input (falling back to the\n"
    "VESK_SESSION_ID environment variable), then claims and prints the pending\n"
    "messages of that session's channel, in the listener's line format.\n"
    "Always exits 0, so it never blocks the agent host that runs it as a hook;\n"
    "problems are reported on standard error.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help\n";

const char* const kStopHelp =
    "Usage: vesk stop CH\n"
    "\n"
    "Asks every listener of channel CH to end and waits (at most 10 seconds)\n"
    "until each has ended. Exits 0 when none is left running, 1 otherwise.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help\n";

// Splits arguments into positionals and options; the options are handed to
// `take_option`, which returns an error for one it does not know.
template <class TakeOption>
Result<std::vector<std::string>> positionals(Args args, TakeOption&& take_option) {
  std::vector<std::string> found;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is swallowed. Whatever follows is positional, even a second "--" or a
    // word with a leading dash, which is how a channel named "-x" can be given.
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && is_option(arg)) {
      // The index goes by reference so that an option can consume the argument after it. For "ch
      // listen --pulse-interval 50" the callback moves i from 2 to 3, and the loop then goes on at
      // 4, so "50" does not become a positional. The first error ends the split.
      if (std::optional<Error> error = take_option(args, i))
        return *error;
      continue;
    }
    found.push_back(arg);
  }
  return found;
}

// The option handler for commands that take none besides help: it has the shape positionals
// expects, leaves i alone and returns an error for whatever it is given.
std::optional<Error> no_options(std::string_view command, Args args, std::size_t& i) {
  return usage(command, "unknown option " + quoted(args[i]));
}

Result<std::chrono::milliseconds> parse_pulse_interval(const std::string& text) {
  // On overflow from_chars leaves this 0 and reports it through status, so the result is not
  // mistaken for a number that was typed.
  long long value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, status] = std::from_chars(first, last, value);
  // from_chars would accept a leading minus sign; this demands digits throughout. Leading zeros
  // are allowed, so "007" means 7, while "", "-5", "+5" and "10ms" are refused.
  bool digits_only = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits_only || status != std::errc() || end != last || value < 1 ||
      value > kMaxPulseIntervalMs) {
    return usage("poll", "invalid pulse interval " + quoted(text) +
                             ": expected whole milliseconds from 1 to " +
                             std::to_string(kMaxPulseIntervalMs));
  }
  return std::chrono::milliseconds(value);
}

Result<Command> parse_poll(Args args) {
  if (asks_for_help(args))
    return Command{HelpRequest{kPollHelp}};
  bool setup = false;
  // Kept as text until the positionals are known. Unset means the option was absent, which differs
  // from "--pulse-interval=": that stores an empty text, refused later as a number. If the option
  // is repeated, the last value wins.
  std::optional<std::string> pulse_text;
  auto take_option = [&](Args all, std::size_t& i) -> std::optional<Error> {
    const std::string& arg = all[i];
    if (arg == "--setup") {
      setup = true;
      return std::nullopt;
    }
    if (arg == "--pulse-interval") {
      if (i + 1 >= all.size())
        return usage("poll", "option --pulse-interval needs a value");
      // Takes the next argument whatever it looks like, so "--pulse-interval --setup" stores
      // "--setup" as the value, and the number check then refuses it.
      pulse_text = all[++i];
      return std::nullopt;
    }
    if (arg.starts_with("--pulse-interval=")) {
      pulse_text = arg.substr(std::string_view("--pulse-interval=").size());
      return std::nullopt;
    }
    return usage("poll", "unknown option " + quoted(arg));
  };
  auto found = positionals(args, take_option);
  if (!found)
    return found.error();
  const auto& pos = found.value();
  if (pos.empty())
    return usage("poll", "missing channel name");
  if (auto error = check_channel("poll", pos[0]))
    return *error;
  PollCommand command;
  command.channel = pos[0];
  if (pos.size() >= 2) {
    if (pos[1] != "listen")
      return usage("poll", "unexpected argument " + quoted(pos[1]));
    command.listen = true;
  }
  if (pos.size() > 2)
    return usage("poll", "unexpected argument " + quoted(pos[2]));
  // Can be decided only after the whole split, because options may stand before the positionals:
  // "poll --setup ch listen" is valid. When both options are given without 'listen', the message
  // names --setup. The interval's value is not examined before this point.
  if (!command.listen && (setup || pulse_text)) {
    return usage("poll",
                 std::string(setup ? "--setup" : "--pulse-interval") + " only goes with 'listen'");
  }
  command.setup = setup;
  if (pulse_text) {
    auto pulse = parse_pulse_interval(*pulse_text);
    if (!pulse)
      return pulse.error();
    command.pulse_interval = pulse.value();
  }
  return Command{command};
}

Result<Command> parse_send(Args args) {
  if (asks_for_help(args))
    return Command{HelpRequest{kSendHelp}};
  auto reject = [](Args all, std::size_t& i) { return no_options("send", all, i); };
  auto found = positionals(args, reject);
  if (!found)
    return found.error();
  const auto& pos = found.value();
  if (pos.empty())
    return usage("send", "missing channel name");
  // Runs before the sender is looked at, so "send a/b" reports the path separator and not the
  // missing sender.
  if (auto error = check_channel("send", pos[0]))
    return *error;
  if (pos.size() < 2)
    return usage("send", "missing sender name");
  // An argument can be present yet empty, as when a shell passes "". Apart from this and the
  // length, the sender's content is not restricted here, unlike a channel name's.
  if (pos[1].empty())
    return usage("send", "sender name is empty");
  if (pos[1].size() > kMaxNameBytes) {
    return usage("send", "sender name is longer than " + std::to_string(kMaxNameBytes) + " bytes");
  }
  if (pos.size() > 2)
    return usage("send", "unexpected argument " + quoted(pos[2]));
  return Command{SendCommand{pos[0], pos[1]}};
}

Result<Command> parse_hook_check(Args args) {
  if (asks_for_help(args))
    return Command{HelpRequest{kHookCheckHelp}};
  auto reject = [](Args all, std::size_t& i) { return no_options("hook-check", all, i); };
  auto found = positionals(args, reject);
  if (!found)
    return found.error();
  // The command takes no channel, so the first positional is already one too many.
  if (!found.value().empty()) {
    return usage("hook-check", "unexpected argument " + quoted(found.value()[0]));
  }
  return Command{HookCheckCommand{}};
}

Result<Command> parse_stop(Args args) {
  if (asks_for_help(args))
    return Command{HelpRequest{kStopHelp}};
  auto reject = [](Args all, std::size_t& i) { return no_options("stop", all, i); };
  auto found = positionals(args, reject);
  if (!found)
    return found.error();
  const auto& pos = found.value();
  if (pos.empty())
    return usage("stop", "missing channel name");
  if (auto error = check_channel("stop", pos[0]))
    return *error;
  if (pos.size() > 1)
    return usage("stop", "unexpected argument " + quoted(pos[1]));
  return Command{StopCommand{pos[0]}};
}

}  // namespace

std::string tool_help() {
  return "Usage: vesk COMMAND [ARGUMENTS]\n"
         "\n"
         "Relays messages on named channels. Senders store messages; a channel's\n"
         "stream listener or a hook check delivers each message exactly once.\n"
         "\n"
         "Commands:\n"
         "  poll CH [listen ...]  deliver CH's pending messages once, or keep listening\n"
         "  send CH SENDER        store standard input as a message on CH\n"
         "  hook-check            deliver the pending messages of a listener's session\n"
         "  stop CH               make CH's listeners end and wait for them\n"
         "\n"
         "Options:\n"
         "  -h, --help            show this help; 'vesk COMMAND --help' shows a command's\n"
         "  --version             show the version\n"
         "\n"
         "Channel names ignore ASCII case: Foo and foo are one channel.\n"
         "State lives in one database under $ZAF_HOME (default ~/.zaf), readable\n"
         "by its user only.\n"
         "Exit status: 0 success, 1 runtime error, 2 usage error.\n";
}

// Returns the first problem found, or an empty string for a usable name. The order of the checks
// decides which message a name with several problems gets, and the empty check must stay ahead of
// the calls to name.back().
std::string channel_name_problem(std::string_view name) {
  std::string shown = quoted(name);
  if (name.empty())
    return "channel name is empty";
  if (name.find('\0') != std::string_view::npos) {
    return "channel name " + shown + " holds a NUL character";
  }
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return "channel name " + shown + " holds a path separator";
  }
  // Refuses two dots in a row anywhere, so "a..b" fails as well as "..".
  if (name.find("..") != std::string_view::npos)
    return "channel name " + shown + " holds '..'";
  // Must precede the trailing-dot check, which would otherwise catch this name with a less fitting
  // message.
  if (name == ".")
    return "channel name '.' names no directory of its own";
  // The unsigned type matters: where char is signed, the bytes of non-ASCII letters would be
  // negative, fall below 0x20 and be refused as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f)
      return "channel name " + shown + " holds a control character";
  }
  // A name is text: it goes into info.json and the database as such.
  if (!platform::is_valid_utf8(name))
    return "channel name " + shown + " is not valid UTF-8";
  // Windows file names cannot hold these.
  if (std::size_t at = name.find_first_of("<>\"|?*"); at != std::string_view::npos)
    return "channel name " + shown + " holds '" + name[at] + "'";
  // A colon makes a name a drive ("C:x" would leave the state directory)
  // or a file's data stream on Windows.
  if (name.find(':') != std::string_view::npos)
    return "channel name " + shown + " holds a colon";
  // Windows drops a trailing dot or blank from a file name, so "ch." would
  // be the directory of "ch"; the same names are refused everywhere, so a
  // channel works alike on every system.
  if (name.back() == '.')
    return "channel name " + shown + " ends in a dot";
  if (name.back() == ' ')
    return "channel name " + shown + " ends in a blank";
  if (names_a_windows_device(name))
    return "channel name " + shown + " is reserved for a device on Windows";
  if (name.size() > kMaxNameBytes) {
    return "channel name is longer than " + std::to_string(kMaxNameBytes) + " bytes";
  }
  return {};
}

Result<Command> parse_command_line(const std::vector<std::string>& args) {
  if (args.empty())
    return Error{"missing command (see 'vesk --help')"};
  const std::string& word = args[0];
  // A view into the caller's vector, not a copy. The empty check above keeps size() - 1 from
  // wrapping round; with a single word the view is simply empty.
  Args rest(args.data() + 1, args.size() - 1);
  if (word == "--help" || word == "-h" || word == "help") {
    if (word == "help" && !rest.empty()) {
      // "help send" is parsed again as "send --help", and words after the first are dropped. "help
      // help" becomes "help --help", then "--help --help", which ends the recursion with the
      // general help.
      std::vector<std::string> again{rest[0], "--help"};
      return parse_command_line(again);
    }
    return Command{HelpRequest{tool_help()}};
  }
  if (word == "--version")
    return Command{VersionRequest{}};
  if (word == "poll")
    return parse_poll(rest);
  if (word == "send")
    return parse_send(rest);
  if (word == "hook-check")
    return parse_hook_check(rest);
  if (word == "stop")
    return parse_stop(rest);
  // Reached only when no known word matched, and serves to pick the better wording: "-x" is an
  // unknown option, while a lone "-" falls through to unknown command.
  if (is_option(word))
    return Error{"unknown option " + quoted(word) + " (see 'vesk --help')"};
  return Error{"unknown command " + quoted(word) + " (see 'vesk --help')"};
}

}  // namespace vesk
