#pragma once
// Counts of recent events per key (a caller's address) and overall, for calls anyone may
// make without a logon. The record is bounded: old events are forgotten, and past a number
// of keys the oldest key goes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

class TSvcRateLimit {
 public:
  TSvcRateLimit(size_t perKey, size_t overall, int64_t windowSeconds, size_t maxKeys = 10000)
      : fPerKey(perKey), fOverall(overall), fWindow(windowSeconds), fMaxKeys(maxKeys) {}

  // Records the event and says true when it is within both limits; an event refused is not
  // counted, so a refused caller gets its turn back once the window has passed.
  bool Allow(const std::string& key, int64_t now);
  size_t KeyCount() const;

 private:
  void Forget(int64_t now);

  const size_t fPerKey, fOverall;
  const int64_t fWindow;
  const size_t fMaxKeys;
  mutable std::mutex fMutex;
  std::map<std::string, std::deque<int64_t>> fByKey;
  std::deque<int64_t> fAll;
};
