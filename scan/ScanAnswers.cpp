#include "scan/ScanAnswers.h"

namespace scan {

// A whole answer to the scan's request (the information block, or its
// refusal) from some address, starting `at` in `bytes`: its length, or 0.
// `more` is set when the bytes end before it could be told.
size_t WholeAnswerAt(std::span<const uint8_t> bytes, size_t at, bool& more) {
  more = false;
  const size_t available = bytes.size() - at;
  const uint8_t* frame = bytes.data() + at;
  if (frame[0] < 1 || frame[0] > kLastSlave) return 0;
  if (available < 3) {
    more = available < 2 || frame[1] == FunctionReadHolding || frame[1] == (FunctionReadHolding | ExceptionBit);
    return 0;
  }
  size_t length = 0;
  if (frame[1] == FunctionReadHolding && size_t{frame[2]} + 5 == kInfoAnswerLength) length = kInfoAnswerLength;
  if (frame[1] == (FunctionReadHolding | ExceptionBit)) length = kExceptionLength;
  if (length == 0) return 0;
  if (available < length) {
    more = true;
    return 0;
  }
  return FrameCheck(frame, length, frame[0]) ? length : 0;
}

// The answers in the first `count` bytes of `segment`, and how many bytes
// no answer explains. A copy of the request in front (an adapter's echo)
// and the end of the last segment's answer are passed over.
std::vector<Seen> AnswersIn(const Segment& segment, size_t count, size_t& unexplained) {
  std::vector<Seen> seen;
  unexplained = 0;
  const std::span<const uint8_t> bytes(segment.bytes.data(), count);
  const Frame request = BuildReadRequest(segment.address, RegisterMap::DeviceInfo.start, RegisterMap::DeviceInfo.count);
  size_t at = 0;
  if (count >= request.length && std::equal(bytes.begin(), bytes.begin() + request.length, request.bytes.begin())) {
    at = request.length;
  }
  at = std::min(count, at + segment.skip);
  while (at < count) {
    bool more = false;
    const size_t length = WholeAnswerAt(bytes, at, more);
    if (length > 0) {
      seen.push_back({bytes[at], at, at + length, true});
      at += length;
    } else if (more) {
      seen.push_back({bytes[at], at, count, false});
      return seen;
    } else {
      ++unexplained;
      ++at;
    }
  }
  return seen;
}


}  // namespace scan
