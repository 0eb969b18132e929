// The master's wait for its answer on the line: the answer read as it
// comes and judged once the input pauses, late answers to earlier requests
// dropped, and the line settled after a failed exchange. The rest of the
// transaction is in ModbusMaster.cpp.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/Answer.h"
#include "link/LineTiming.h"
#include "link/Mbap.h"
#include "link/ModbusMaster.h"

namespace {

// What is left until `deadline`, for ppoll(); zero once it has passed.
timespec TimeLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return {0, 0};
  return {static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
}

}  // namespace

void ModbusMaster::SettleLine() {
  const auto gap = std::chrono::microseconds(quietGapMicros_.load());
  const auto limit = Clock::now() + MaxQuietWait;
  for (;;) {
    Clock::time_point quietAt;
    {
      std::lock_guard lock(bufferMutex_);
      quietAt = std::max(lastInput_, failedAt_) + gap;
    }
    const auto wakeAt = std::min(quietAt, limit);
    if (Clock::now() >= wakeAt) {
      if (wakeAt == limit) break;
      // Bytes the reader has not taken yet (it may not have run since they
      // came) say the line is not quiet: taken here, they move quietAt on,
      // rather than being purged with half a late answer left to come.
      std::lock_guard lock(bufferMutex_);
      const Clock::time_point taken = lastInput_;
      if (port_->QueuedInput() <= 0 || !TakeInput() || lastInput_ == taken) break;
      continue;
    }
    // Only time makes a line quiet; bytes that come meanwhile move quietAt
    // on, and the loop looks again. A close ends the wait.
    pollfd wake{wakeFd_.Get(), POLLIN, 0};
    const timespec left = TimeLeft(wakeAt);
    if (ppoll(&wake, 1, &left, nullptr) > 0) return;
  }
  {
    std::lock_guard lock(portMutex_);
    port_->PurgeInput();
  }
  std::lock_guard lock(bufferMutex_);
  receiveCount_ = 0;
}

void ModbusMaster::DropStaleAnswers(size_t bytes, unsigned answers) {
  if (frameLog_) frameLog_->RecordUnsolicited(frameLogTag_, receive_, bytes, {lastInput_, WallMicrosNow()}, true);
  std::memmove(receive_, receive_ + bytes, receiveCount_ - bytes);
  receiveCount_ -= bytes;
  std::lock_guard lock(statisticsMutex_);
  statistics_.staleAnswers += answers;
}

ModbusMaster::Clock::time_point ModbusMaster::RestOfAnswerDue(const Frame& request, Clock::time_point deadline) const {
  // Only a local line delivers an answer at the pace of its characters; a
  // copy of the request in front would be taken for the answer's header.
  if (port_->Kind() != PortKind::Serial || lineEchoes_) return {};
  const size_t toCome = AnswerBytesToCome(request, receive_, receiveCount_);
  if (toCome < 2) return {};
  // Woken a character early, so that the last byte is read as it lands.
  const auto due =
      lastInput_ + static_cast<int64_t>(toCome - 1) * std::chrono::nanoseconds(characterNanos_.load());
  return due < deadline ? due : Clock::time_point{};
}

ModbusResult ModbusMaster::AwaitAnswer(const Frame& request, Frame& answer, Clock::time_point deadline) {
  pollfd fds[2] = {{port_->Descriptor(), POLLIN, 0}, {wakeFd_.Get(), POLLIN, 0}};
  bool unjudged = false;  // bytes taken since the answer was last looked for
  Clock::time_point restDue{};  // when the rest of a begun answer is on the line
  for (;;) {
    if (restDue != Clock::time_point{}) {
      // The rest comes a character at a time: one wake-up for all of it
      // rather than one a byte. A close still ends the wait.
      const timespec pause = TimeLeft(restDue);
      restDue = {};
      if (ppoll(&fds[1], 1, &pause, nullptr) > 0) break;
    }
    const timespec left = TimeLeft(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) break;
    const int ready = ppoll(fds, 2, &left, nullptr);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) break;  // ClosePort
    if ((fds[0].revents & POLLIN) == 0) {
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
      portLost_ = true;
      break;
    }
    std::lock_guard lock(bufferMutex_);
    const size_t before = receiveCount_;
    if (!TakeInput()) {
      portLost_ = true;
      break;
    }
    unjudged = unjudged || receiveCount_ != before;
    // Judge only once the input has paused, and only what is new: a full
    // buffer that a babbling line keeps topping up costs nothing more.
    if (!unjudged || port_->QueuedInput() > 0) continue;
    unjudged = false;
    if (mbap_) {
      // A late answer carries the identifier of its own request: dropped,
      // and the one this request waits for may follow it.
      const MbapSearch search = FindMbapAnswer(request, transactionId_, receive_, receiveCount_, answer);
      if (search.staleAnswers > 0) DropStaleAnswers(search.staleBytes, search.staleAnswers);
      if (search.state == MbapSearch::State::Incomplete) {
        port_->ExpectMore();
        continue;
      }
      if (search.state == MbapSearch::State::Malformed) return ResultBadResponse;
      return JudgeAnswer(request, answer.bytes.data(), answer.length);
    }
    const AnswerSearch search = FindAnswer(request, receive_, receiveCount_, lineEchoes_);
    if (search.echoSkipped) lineEchoes_ = true;
    if (search.state == AnswerSearch::State::Incomplete) {
      port_->ExpectMore();
      restDue = RestOfAnswerDue(request, deadline);
      continue;
    }
    if (search.state == AnswerSearch::State::Malformed) return ResultBadResponse;
    answer.length = search.length;
    std::memcpy(answer.bytes.data(), receive_ + search.offset, search.length);
    return JudgeAnswer(request, answer.bytes.data(), answer.length);
  }
  // An echo teaches as much when no driver answers it.
  std::lock_guard lock(bufferMutex_);
  if (!mbap_ && FindAnswer(request, receive_, receiveCount_, lineEchoes_).echoSkipped) lineEchoes_ = true;
  return ResultTimeout;
}
