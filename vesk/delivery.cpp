#include "vesk/delivery.hpp"

#include <cstdio>
#include <vector>

#include "platform/console_text.hpp"
#include "vesk/message_line.hpp"

namespace vesk {
namespace {

constexpr int kClaimBatch = 500;

bool print_line(const std::string& line) {
  if (!platform::write_text(stdout, line))
    return false;
  return std::fflush(stdout) == 0;
}

}  // namespace

Result<Delivery> deliver_pending(Store& store, std::string_view channel, std::string_view claimer) {
  Delivery delivery;
  for (;;) {
    auto claimed = store.claim_pending(channel, claimer, kClaimBatch);
    if (!claimed)
      return claimed.error();
    const std::vector<Message>& batch = claimed.value();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (print_line(message_line(batch[i])))
        continue;
      std::vector<std::int64_t> unprinted;
      for (std::size_t j = i; j < batch.size(); ++j)
        unprinted.push_back(batch[j].id);
      if (Status released = store.release_claims(unprinted, claimer); !released) {
        return released.error();
      }
      delivery.output_closed = true;
      return delivery;
    }
    if (batch.size() < static_cast<std::size_t>(kClaimBatch))
      return delivery;
  }
}

}  // namespace vesk
