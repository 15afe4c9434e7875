/*
 * Limits events in a sliding window, per key and overall. Allow drops expired times first, then
 * tests both limits, and records the event only if it passes.
 */
#include "cls_SvcRateLimit.h"

// The caller must hold fMutex. With a window of 60, an event at 100 is gone at 160. Keys left
// without times are erased, so back() in Allow has an element to read.
void TSvcRateLimit::Forget(int64_t now) {
  while (!fAll.empty() && fAll.front() <= now - fWindow) fAll.pop_front();
  for (auto it = fByKey.begin(); it != fByKey.end();) {
    auto& times = it->second;
    while (!times.empty() && times.front() <= now - fWindow) times.pop_front();
    it = times.empty() ? fByKey.erase(it) : std::next(it);
  }
}

bool TSvcRateLimit::Allow(const std::string& key, int64_t now) {
  std::lock_guard<std::mutex> lock(fMutex);
  Forget(now);
  if (fAll.size() >= fOverall) return false;
  auto it = fByKey.find(key);
  if (it != fByKey.end() && it->second.size() >= fPerKey) return false;
  if (it == fByKey.end()) {
    if (fByKey.size() >= fMaxKeys) {
      // The key whose latest event is oldest makes room.
      auto oldest = fByKey.begin();
      for (auto k = fByKey.begin(); k != fByKey.end(); ++k)
        if (k->second.back() < oldest->second.back()) oldest = k;
      fByKey.erase(oldest);
    }
    it = fByKey.emplace(key, std::deque<int64_t>()).first;
  }
  it->second.push_back(now);
  fAll.push_back(now);
  return true;
}

size_t TSvcRateLimit::KeyCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fByKey.size();
}
