/*
 * Checks, serialises and merges the fault switches, and holds the live set behind a mutex. An
 * update starts from a copy of the current switches: merge_faults overwrites the members named in
 * the JSON and returns the result only if problem() has no complaint. FaultState then replaces its
 * whole set at once, so a reader gets the old set or the new one, not a mixture. The lock covers
 * single calls, not a sequence of get, merge_faults and set.
 */
#include "faults.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vxgo::service {

std::string FaultSwitches::problem() const {
  if (latency_ms < 0 || latency_ms > 600000) return "latency_ms must be between 0 and 600000";
  if (fail_status != 0 && (fail_status < 400 || fail_status > 599)) {
    return "fail_status must be 0 (off) or between 400 and 599";
  }
  // The range is tested as a negated conjunction so that NaN, which fails both comparisons, is
  // refused as well.
  if (!(fail_share >= 0.0 && fail_share <= 1.0)) return "fail_share must be between 0 and 1";
  if (!(drop_share >= 0.0 && drop_share <= 1.0)) return "drop_share must be between 0 and 1";
  if (!fail_path.empty() && fail_path.front() != '/') return "fail_path must start with /";
  if (!latency_path.empty() && latency_path.front() != '/') return "latency_path must start with /";
  return {};
}

namespace {

// "" matches every path, "/x/*" every path that begins with "/x/".
bool path_matches(const std::string &pattern, const std::string &path) {
  if (pattern.empty()) return true;
  if (pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return path == pattern;
}

}  // namespace

bool FaultSwitches::fail_path_matches(const std::string &path) const { return path_matches(fail_path, path); }

bool FaultSwitches::latency_path_matches(const std::string &path) const {
  return path_matches(latency_path, path);
}

// Writes the same nine keys that merge_faults accepts, so this output can be sent back as a
// change.
nlohmann::ordered_json to_json(const FaultSwitches &f) {
  return {{"latency_ms", f.latency_ms}, {"latency_path", f.latency_path},
          {"fail_status", f.fail_status},
          {"fail_share", f.fail_share}, {"fail_path", f.fail_path},
          {"drop_share", f.drop_share}, {"drop_after", f.drop_after},
          {"offline", f.offline},
          {"force_401", f.force_401}};
}

namespace {

// An absent key leaves the target alone, but a null is present and fails the type check. That
// check must come before get<T>(), which converts between number types: 1.5 read as an int would
// quietly become 1.
template <class T, class Check>
void take(const nlohmann::json &changes, const char *key, T &target, Check is_right_type,
          const char *type_name) {
  const auto it = changes.find(key);
  if (it == changes.end()) return;
  if (!is_right_type(*it)) {
    throw std::invalid_argument(std::string(key) + " must be " + type_name);
  }
  target = it->get<T>();
}

}  // namespace

FaultSwitches merge_faults(FaultSwitches base, const nlohmann::json &changes) {
  if (!changes.is_object()) throw std::invalid_argument("the switches must be a JSON object");
  static const char *kKnown[] = {"latency_ms", "latency_path", "fail_status", "fail_share",
                                 "fail_path",  "drop_share",   "drop_after",  "offline",
                                 "force_401"};
  // Unknown keys are refused before the first member is applied, so a misspelt switch is reported
  // instead of ignored.
  for (const auto &item : changes.items()) {
    bool known = false;
    for (const char *k : kKnown) known = known || item.key() == k;
    if (!known) throw std::invalid_argument("unknown switch " + item.key());
  }
  const auto is_int = [](const nlohmann::json &v) { return v.is_number_integer(); };
  const auto is_num = [](const nlohmann::json &v) { return v.is_number(); };
  take(changes, "latency_ms", base.latency_ms, is_int, "an integer");
  take(changes, "latency_path", base.latency_path,
       [](const nlohmann::json &v) { return v.is_string(); }, "a text");
  take(changes, "fail_status", base.fail_status, is_int, "an integer");
  take(changes, "fail_share", base.fail_share, is_num, "a number");
  take(changes, "fail_path", base.fail_path,
       [](const nlohmann::json &v) { return v.is_string(); }, "a text");
  take(changes, "drop_share", base.drop_share, is_num, "a number");
  take(changes, "drop_after", base.drop_after,
       [](const nlohmann::json &v) { return v.is_boolean(); }, "a boolean");
  take(changes, "offline", base.offline,
       [](const nlohmann::json &v) { return v.is_boolean(); }, "a boolean");
  take(changes, "force_401", base.force_401,
       [](const nlohmann::json &v) { return v.is_boolean(); }, "a boolean");
  // The ranges are judged on the merged set. Since base is a copy, a throw here leaves the
  // caller's switches as they were.
  if (auto p = base.problem(); !p.empty()) throw std::invalid_argument(p);
  return base;
}

FaultState::FaultState(FaultSwitches initial)
    : switches_(std::move(initial)), rng_(std::random_device{}()) {}

FaultSwitches FaultState::get() const {
  std::lock_guard lock(mutex_);
  return switches_;
}

void FaultState::set(const FaultSwitches &f) {
  std::lock_guard lock(mutex_);
  switches_ = f;
}

// Shares of 0 and 1 are settled without a draw, which makes them exact. In between, the lock is
// needed because each draw changes the generator; with a share of 0.25, a draw of 0.1 gives true
// and 0.6 gives false.
bool FaultState::roll(double share) {
  if (share <= 0.0) return false;
  if (share >= 1.0) return true;
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < share;
}

}  // namespace vxgo::service
