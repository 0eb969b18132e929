// Fuzz target: what a spool folder may hold, read back when the publisher
// starts. Any bytes as a spool file's text: taken as a record or not,
// never an exception (a number where the format's text belongs, an "id"
// that is no text). The same bytes as a file's name: a name read as a
// sequence is that sequence's name, and a sequence's name reads back as it.
//
// Input: the file's text; its first bytes, up to a record's name, also the
// name; its first eight bytes also a sequence.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "FuzzCheck.h"
#include "publish/Spool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool record = publish::IsSpoolRecord(text);
  // Whitespace after a record's text leaves it a record.
  if (record && size < 256) {
    char padded[260];
    std::memcpy(padded, data, size);
    std::memcpy(padded + size, " \n", 2);
    FUZZ_REQUIRE(publish::IsSpoolRecord(std::string_view(padded, size + 2)));
  }

  // A record's name: twenty digits and ".json".
  const std::string_view name = text.substr(0, std::min<size_t>(size, 25));
  if (const auto sequence = publish::SpoolSequence(name)) FUZZ_REQUIRE(publish::SpoolName(*sequence) == name);
  uint64_t sequence = 0;
  std::memcpy(&sequence, data, std::min<size_t>(size, sizeof sequence));
  const auto back = publish::SpoolSequence(publish::SpoolName(sequence));
  FUZZ_REQUIRE(back && *back == sequence);
  return 0;
}
