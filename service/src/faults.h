#pragma once

#include <mutex>
#include <random>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vxgo::service {

// Failures the service can be told to produce, so that tests (and people)
// can watch the client cope with a slow, flaky, absent or hostile service.
struct FaultSwitches {
  int latency_ms = 0;        // added before every answer ...
  std::string latency_path;  // ... whose path is this one ("" = every path; "/x/*" = prefix)
  int fail_status = 0;       // 0 = off; otherwise answer this status ...
  double fail_share = 1.0;   // ... for this share of the requests ...
  std::string fail_path;     // ... whose path is this one ("" = every path; "/x/*" = prefix)
  double drop_share = 0.0;   // share of requests whose connection is cut without an answer
  bool drop_after = false;   // cut after handling: the work is done, only the answer is lost
  bool offline = false;      // the HTTPS listener is closed: connections are refused
  bool force_401 = false;    // every API request but the brand lookup gets 401

  bool operator==(const FaultSwitches &) const = default;

  // Empty when the switches make sense, else why not.
  std::string problem() const;
  bool fail_path_matches(const std::string &path) const;
  bool latency_path_matches(const std::string &path) const;
};

nlohmann::ordered_json to_json(const FaultSwitches &f);
// Applies the members present in `changes` on top of `base`. Throws
// std::invalid_argument naming the member when a type or range is wrong.
FaultSwitches merge_faults(FaultSwitches base, const nlohmann::json &changes);

class FaultState {
 public:
  explicit FaultState(FaultSwitches initial);
  FaultSwitches get() const;
  void set(const FaultSwitches &f);
  // True with the given probability (0 never, 1 always).
  bool roll(double share);

 private:
  mutable std::mutex mutex_;
  FaultSwitches switches_;
  std::mt19937_64 rng_;
};

}  // namespace vxgo::service
