// What came back after one of the scan's requests (the bytes of its try
// and after it) and the answers to the scan's request found among them,
// whole or still arriving. Internal to the scan.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "driver/RegisterMap.h"
#include "link/FrameCodec.h"
#include "link/LineTiming.h"
#include "link/FrameShapes.h"

namespace scan {

using Clock = std::chrono::steady_clock;

constexpr size_t kInfoAnswerLength = ReadAnswerBytes(RegisterMap::DeviceInfo.count);
constexpr size_t kExceptionLength = 5;
constexpr uint8_t kLastSlave = 247;
// What one request's bytes are kept to: an answer, and noise around it.
constexpr size_t kSegmentBytes = 2 * MaxFrameLength;

// A whole answer to the scan's request (the information block, or its
// refusal) from some address, starting `at` in `bytes`: its length, or 0.
// `more` is set when the bytes end before it could be told.
size_t WholeAnswerAt(std::span<const uint8_t> bytes, size_t at, bool& more);

// The bytes that came back after one request, until the next request
// went out: those within its try, then those the link took after it.
struct Segment {
  uint8_t address = 0;
  Clock::time_point sent{};
  Clock::time_point ended{};  // of its try
  std::vector<uint8_t> bytes;
  // Where each piece that came at once starts, and when it came.
  std::vector<std::pair<size_t, Clock::time_point>> pieces;
  size_t window = 0;  // bytes that came within the try
  size_t skip = 0;    // the end of the last segment's answer, at the front

  void Add(std::span<const uint8_t> piece, Clock::time_point at) {
    const size_t taken = std::min(piece.size(), kSegmentBytes - bytes.size());
    if (taken == 0) return;
    pieces.emplace_back(bytes.size(), at);
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  // When the byte before `end` had come, at the latest: within the try,
  // the try's end; after it, the time its piece was taken, and the wire
  // time of the bytes before it in that piece on top.
  Clock::time_point TimeBefore(size_t end, int baud) const {
    if (end <= window) return ended;
    auto piece = pieces.begin();
    for (auto next = piece; next != pieces.end() && next->first < end; ++next) piece = next;
    if (piece == pieces.end()) return ended;
    return piece->second + std::chrono::duration_cast<Clock::duration>(WireTime(end - piece->first, baud));
  }
};

// An answer to the scan's request from some address among a segment's
// bytes: whole, or still arriving when the bytes end.
struct Seen {
  uint8_t address = 0;
  size_t offset = 0;
  size_t end = 0;  // whole: its end; else the end of the bytes
  bool whole = false;
};

// The answers in the first `count` bytes of `segment`, and how many bytes
// no answer explains. A copy of the request in front (an adapter's echo)
// and the end of the last segment's answer are passed over.
std::vector<Seen> AnswersIn(const Segment& segment, size_t count, size_t& unexplained);

}  // namespace scan
