#include "runner/decimal.hpp"

namespace runner {

platform::Result<std::uint64_t, NumberError> parse_decimal(std::string_view text,
                                                           std::uint64_t max) {
  if (text.empty())
    return NumberError::Empty;
  std::string_view digits = text;
  if (digits.front() == '+')
    digits.remove_prefix(1);
  // A lone sign has no digit at all; it reads as a bad digit, not as empty.
  if (digits.empty())
    return NumberError::InvalidDigit;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return NumberError::InvalidDigit;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10)
      return NumberError::TooLarge;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view number_error_reason(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "cannot parse integer from empty string";
    case NumberError::InvalidDigit:
      return "invalid digit found in string";
    case NumberError::TooLarge:
      return "number too large to fit in target type";
  }
  return "invalid digit found in string";
}

}  // namespace runner
