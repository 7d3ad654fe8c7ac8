#pragma once

#include "faults.h"
#include "iso_time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxgo::service {

// Shared with the client's QR-host substitute, which uses the same setting and
// the same default: the codes it shows must pass here. Exactly 66 characters.
inline constexpr const char *kDefaultQrSecret =
    "VorlantixGO-demo-QR-host-secret-change-me-outside-demo-0123456789A";
// Published with the demo accounts.
inline constexpr const char *kBuiltInDemoPassword = "demo1234";
// The database file in the data directory.
inline constexpr const char *kDatabaseFileName = "vxgo-service.sqlite";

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
  std::string demo_password = kBuiltInDemoPassword;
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
// repository. A data directory not yet seeded counts as one that would get
// the demo password in effect; the accounts of one already seeded are
// checked when the service starts.
std::string remote_problem(const Config &config);

struct ParsedCommandLine {
  std::optional<Config> config;  // absent when help was asked for or on error
  std::string error;             // non-empty on error
  bool usage_error = false;      // the error is in the form of the command line
  bool help = false;
  // To print once on stderr before starting (each one line), e.g. that a
  // secret given on the command line is visible in the process list.
  std::vector<std::string> warnings;
};

using EnvLookup = std::function<const char *(const char *)>;

// Options first, then VXGO_SERVICE_* (and VXGO_QR_SECRET, VXGO_QR_SECRET_FILE)
// environment variables, then defaults. The data directory defaults to
// $XDG_DATA_HOME/vxgo-service, else ~/.local/share/vxgo-service. Secret
// files named by --qr-secret-file and --jwt-secret-file are read here.
ParsedCommandLine parse_command_line(int argc, const char *const *argv, const EnvLookup &env);

std::string usage_text();

bool is_loopback_host(const std::string &host);

// Reads a secret from a file only its owner can read: a regular file owned
// by this process's user with no permission beyond 0600, at most 64 KiB.
// Trailing line breaks are dropped. Answers why not (one line) when the file
// does not qualify, else an empty text and the secret in `secret`.
std::string read_private_secret_file(const std::string &path, std::string &secret);

}  // namespace vxgo::service
