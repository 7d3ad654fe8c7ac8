#pragma once

#include "faults.h"
#include "iso_time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vxgo::service {

// Shared with the client's QR-host substitute, which uses the same setting and
// the same default: the codes it shows must pass here. Exactly 66 characters.
inline constexpr const char *kDefaultQrSecret =
    "VorlantixGO-demo-QR-host-secret-change-me-outside-demo-0123456789A";

struct Config {
  std::string host = "127.0.0.1";
  int port = 8443;  // 0 picks a free port
  bool allow_remote = false;
  std::filesystem::path data_dir;
  int control_port = 0;
  std::string jwt_secret;  // empty: a random one kept in the data directory
  std::string qr_secret = kDefaultQrSecret;
  // The password of the demo accounts when a data directory is seeded
  // (tests use their own to find it wherever it might leak).
  std::string demo_password = "demo1234";
  std::int64_t token_ttl_seconds = 12 * 3600;
  FaultSwitches faults;
  bool log_requests = false;  // one line per request on stderr
  // Sent by control clients in kControlTokenHeader; empty: a random one is
  // made at start and announced with the URLs.
  std::string control_token;
  // Moments a client may report for a check-in or check-out, relative to the
  // service clock: a little ahead for clock skew, and far enough behind for a
  // device that queued its work offline at a remote site for a pay period.
  std::int64_t max_ahead_ms = 2 * 60 * 1000;
  std::int64_t max_age_ms = 744LL * 3600 * 1000;  // 31 days

  // Not settable from the command line: tests lower the hashing cost (the
  // hash format records it) and move the clock.
  int pbkdf2_iterations = 100000;
  std::function<UnixMs()> clock;
};

inline constexpr const char *kControlTokenHeader = "X-Control-Token";
inline constexpr std::size_t kMinControlTokenLength = 16;

// Why the configuration must not start (empty when it may): a service that
// others can reach must not run on secrets anyone can read in this
// repository.
std::string remote_problem(const Config &config);

struct ParsedCommandLine {
  std::optional<Config> config;  // absent when help was asked for or on error
  std::string error;             // non-empty on error
  bool help = false;
};

using EnvLookup = std::function<const char *(const char *)>;

// Options first, then VXGO_SERVICE_* (and VXGO_QR_SECRET) environment
// variables, then defaults. The data directory defaults to
// $XDG_DATA_HOME/vxgo-service, else ~/.local/share/vxgo-service.
ParsedCommandLine parse_command_line(int argc, const char *const *argv, const EnvLookup &env);

std::string usage_text();

bool is_loopback_host(const std::string &host);

}  // namespace vxgo::service
