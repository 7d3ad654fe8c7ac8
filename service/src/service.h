#pragma once

#include "service_config.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vxgo::service {

// The whole service: its data directory, the HTTPS API listener and the
// plain-HTTP control listener on 127.0.0.1. Tests run it in-process.
class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service &) = delete;
  Service &operator=(const Service &) = delete;

  // Prepares the data directory (database with demo data, TLS material,
  // token secret) and starts listening. Throws std::runtime_error on failure.
  void start();
  // Stops both listeners and waits for their threads. Idempotent.
  void stop();

  int port() const;
  int control_port() const;
  std::string base_url() const;     // https://127.0.0.1:<port>
  std::string control_url() const;  // http://127.0.0.1:<control port>
  // Required in the X-Control-Token header of every control request.
  std::string control_token() const;
  std::filesystem::path ca_file() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vxgo::service
