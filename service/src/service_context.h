#pragma once

// What the route handlers of both listeners share. Internal to the library.

#include "faults.h"
#include "service_config.h"
#include "store.h"
#include "tls_material.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vxgo::service {

class RequestCounter {
 public:
  void count(const std::string &route);
  std::map<std::string, long> snapshot(long &total) const;
  void reset();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, long> counts_;
  long total_ = 0;
};

struct ServiceContext {
  explicit ServiceContext(Config c) : config(std::move(c)), faults(config.faults) {}

  Config config;
  FaultState faults;
  std::unique_ptr<Store> store;
  std::string jwt_secret;
  TlsFiles tls;
  std::atomic<int> port{0};
  std::atomic<int> control_port{0};
  std::map<std::string, std::string> logos;  // asset name -> PNG bytes
  RequestCounter requests;
  bool log_requests = false;

  // Changes the switches, opening or closing the HTTPS listener as "offline"
  // asks. Throws std::runtime_error when the port cannot be reopened.
  std::function<void(const FaultSwitches &)> apply_faults;

  UnixMs now() const { return config.clock ? config.clock() : system_now_ms(); }
  std::string base_url() const;
  std::string control_url() const;
  // A hash to check passwords of unknown users against, so that a wrong user
  // name costs the same time as a wrong password.
  const std::string &decoy_hash();

 private:
  std::once_flag decoy_once_;
  std::string decoy_hash_;
};

}  // namespace vxgo::service
