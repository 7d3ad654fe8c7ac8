#pragma once

// Starts the service in-process on free ports in a fresh data directory and
// talks to it the way the client does: HTTPS, verifying the certificate
// against the service's own CA.

#include "httplib_ssl.h"
#include "iso_time.h"
#include "service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vxgo::service::testing {

using json = nlohmann::json;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A clock the tests move by hand, for token expiry and QR code steps.
struct TestClock {
  std::atomic<UnixMs> ms{system_now_ms()};
  void advance_seconds(std::int64_t s) { ms += s * 1000; }
};

struct Reply {
  int status = 0;  // 0 when no answer arrived
  httplib::Error error = httplib::Error::Success;
  json body;       // null when the body is not JSON
  std::string raw;
  std::string content_type;
};

inline constexpr const char *kPassword = "demo1234";

class ServiceFixture : public ::testing::Test {
 protected:
  // Tests may change the configuration before the service starts.
  virtual void configure(Config &) {}
  void SetUp() override;
  void TearDown() override;

  httplib::Client api_client() const;
  httplib::Client control_client() const;

  Reply get(const std::string &path, const std::string &token = {},
            const httplib::Headers &extra = {});
  Reply post(const std::string &path, const json &body, const std::string &token = {});
  Reply post_raw(const std::string &path, const std::string &body, const std::string &token = {});
  Reply del(const std::string &path, const std::string &token = {});
  Reply control_get(const std::string &path);
  Reply control_put(const std::string &path, const json &body);
  Reply control_post(const std::string &path);

  // Signs in a demo user and returns the access token.
  std::string login(const std::string &username);

  // A check-in body with a fresh client id.
  json check_in_body(const std::string &site_id, std::optional<std::pair<double, double>> lat_lon,
                            const std::string &method = "gps");
  std::string qr_code_at(UnixMs ms) const;

  TempDir dir_;
  TestClock clock_;
  std::unique_ptr<Service> service_;
  Config config_;
};

std::string new_client_id();

}  // namespace vxgo::service::testing
