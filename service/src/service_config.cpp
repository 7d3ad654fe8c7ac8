/*
 * Builds the service configuration from the command line and the environment, and refuses values
 * that are malformed or too weak for remote use. One table of options drives the argument parser,
 * the environment fallbacks and the usage text. parse_command_line first collects plain strings by
 * option name, then resolves secrets given as files, and only then converts and checks each value
 * into a Config. The checks on secrets and passwords for remote use come last because they need
 * the finished Config. Problems are returned as text, with an empty string meaning success.
 */
#include "service_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace vxgo::service {
namespace {

// One row of the option table. The name is also the key under which parse_command_line keeps the
// value.
struct Option {
  const char *name;     // without the leading dashes
  const char *env;      // nullptr when there is no environment fallback
  bool takes_value;
  const char *help;
};

// Built once and never changed, so pointers to its entries stay valid. A row added here is
// accepted and listed in the usage text at once, but has no effect until parse_command_line also
// reads its name.
const std::vector<Option> &options() {
  static const std::vector<Option> kOptions = {
      {"port", "VXGO_SERVICE_PORT", true, "HTTPS port, 0 = any free port (default 8443)"},
      {"host", "VXGO_SERVICE_HOST", true, "address to listen on (default 127.0.0.1)"},
      {"allow-remote", "VXGO_SERVICE_ALLOW_REMOTE", false,
       "permit a --host that is not a loopback address"},
      {"data-dir", "VXGO_SERVICE_DATA_DIR", true,
       "database, TLS material and secrets (default $XDG_DATA_HOME/vxgo-service)"},
      {"control-port", "VXGO_SERVICE_CONTROL_PORT", true,
       "plain-HTTP control port on 127.0.0.1, 0 = any free port (default 0)"},
      {"jwt-secret", "VXGO_SERVICE_JWT_SECRET", true,
       "token signing secret, at least 32 characters (default: random, kept in the data dir); "
       "on a command line every local user can read it, prefer the file or the environment"},
      {"jwt-secret-file", "VXGO_SERVICE_JWT_SECRET_FILE", true,
       "read the token signing secret from this file (mode 0600 or stricter, yours)"},
      {"qr-secret", "VXGO_QR_SECRET", true,
       "secret of the rotating QR codes; prefer the file or the environment"},
      {"qr-secret-file", "VXGO_QR_SECRET_FILE", true,
       "read the QR secret from this file (mode 0600 or stricter, yours)"},
      {"token-ttl", "VXGO_SERVICE_TOKEN_TTL", true, "access token lifetime in seconds (default 43200)"},
      {"control-token", "VXGO_SERVICE_CONTROL_TOKEN", true,
       "token the control API requires in X-Control-Token, at least 16 characters (default: "
       "random, printed at start)"},
      {"demo-password", "VXGO_SERVICE_DEMO_PASSWORD", true,
       "password of every demo account in a new data dir (default demo1234)"},
      {"max-age-hours", "VXGO_SERVICE_MAX_AGE_HOURS", true,
       "oldest check-in/check-out moment accepted, in hours behind the service clock (default 744, "
       "31 days)"},
      {"latency-ms", "VXGO_SERVICE_LATENCY_MS", true, "fault: delay every answer by N ms"},
      {"fail-status", "VXGO_SERVICE_FAIL_STATUS", true, "fault: answer this status (400..599)"},
      {"fail-share", "VXGO_SERVICE_FAIL_SHARE", true,
       "fault: share 0..1 of requests that get --fail-status (default 1)"},
      {"fail-path", "VXGO_SERVICE_FAIL_PATH", true,
       "fault: only requests to this path get --fail-status (trailing * = prefix)"},
      {"drop-share", "VXGO_SERVICE_DROP_SHARE", true,
       "fault: share 0..1 of requests whose connection is cut without an answer"},
      {"drop-after", "VXGO_SERVICE_DROP_AFTER", false,
       "fault: cut those connections after handling the request (only the answer is lost)"},
      {"offline", "VXGO_SERVICE_OFFLINE", false, "fault: start with the HTTPS port closed"},
      {"force-401", "VXGO_SERVICE_FORCE_401", false, "fault: answer 401 to every API request"},
      {"log-requests", "VXGO_SERVICE_LOG_REQUESTS", false,
       "write one line per request (method, path, status) to stderr"},
      {"help", nullptr, false, "show this text"},
  };
  return kOptions;
}

// Takes the whole text or nothing: "80x" stops at the x and is refused, and a number too large for
// long long is caught through errno, which strtoll sets but does not clear. Both limits are
// inclusive, and out is written only on success.
bool parse_int(const std::string &text, long long min, long long max, long long &out) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

bool parse_share(const std::string &text, double &out) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as a negated range so that "nan", which strtod accepts, is refused too: its
  // comparisons are false.
  if (errno != 0 || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

// Empty text means true because a bare flag such as --offline is stored with an empty value. The
// words are case-sensitive, so "TRUE" is refused. From the environment a flag can also be switched
// off, for example with "0".
bool parse_flag(const std::string &text, bool &out) {
  if (text.empty() || text == "1" || text == "true" || text == "yes" || text == "on") {
    out = true;
    return true;
  }
  if (text == "0" || text == "false" || text == "no" || text == "off") {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

std::string remote_problem(const Config &config) {
  if (!config.allow_remote) return {};
  if (config.jwt_secret.empty()) {
    return "--allow-remote needs a token secret of its own, not one left in the data directory: "
           "give --jwt-secret-file FILE (mode 0600) or VXGO_SERVICE_JWT_SECRET";
  }
  if (config.qr_secret == kDefaultQrSecret) {
    return "--allow-remote needs a QR secret of its own, the built-in one is published: give "
           "--qr-secret-file FILE (mode 0600) or VXGO_QR_SECRET";
  }
  // A directory already seeded keeps the passwords it was seeded with; the
  // service checks those when it starts.
  std::error_code ignored;
  // If the lookup itself fails, exists answers false and the directory counts as new, so the
  // password check still applies.
  const bool seeded = !config.data_dir.empty() &&
                      std::filesystem::exists(config.data_dir / kDatabaseFileName, ignored);
  if (!seeded && config.demo_password == kBuiltInDemoPassword) {
    return std::string("--allow-remote needs a demo password of its own for a new data "
                       "directory, the built-in ") +
           kBuiltInDemoPassword +
           " would open every demo account to the network: give VXGO_SERVICE_DEMO_PASSWORD "
           "(or --demo-password)";
  }
  return {};
}

// Returns empty text on success and otherwise a message that begins with the path; secret is
// assigned only on success.
std::string read_private_secret_file(const std::string &path, std::string &secret) {
  constexpr std::size_t kMaxBytes = 64 * 1024;
  // Judged on the opened file itself, so that it cannot be swapped between
  // the check and the read; non-blocking, so that a FIFO cannot hang the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return path + ": cannot be opened (" + std::strerror(errno) + ")";
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return path + ": cannot be examined (" + std::strerror(errno) + ")";
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  if (st.st_uid != ::geteuid()) return path + " belongs to another user; it must be yours";
  // The mask leaves out only the owner's read and write bits, so 0600 and 0400 pass. 0640 fails on
  // the group bit, and 0700 fails too because owner execute is in the mask.
  if ((st.st_mode & 07177) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + " has mode " + mode + ", readable by others; make it 0600 (chmod 600)";
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBytes) {
    return path + " is larger than 64 KiB; it should hold only the secret";
  }
  std::string text;
  char buffer[4096];
  // The size is limited again here because the file may grow after fstat. Exactly 64 KiB is still
  // accepted: the loop runs once more, reads 0 bytes and ends. The buffer can pass the limit by at
  // most one read of 4096 bytes.
  while (text.size() <= kMaxBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return path + ": cannot be read (" + std::strerror(errno) + ")";
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > kMaxBytes) return path + " is larger than 64 KiB; it should hold only the secret";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Only line ends at the very end were cut; spaces and inner line breaks belong to the secret. A
  // file of nothing but line ends gives an empty secret, which the length checks in
  // parse_command_line refuse.
  secret = std::move(text);
  return {};
}

// Compares text and looks no name up: "myhost" counts as remote even if it resolves to 127.0.0.1.
bool is_loopback_host(const std::string &host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string usage_text() {
  std::string text =
      "Usage: vxgo-service [options]\n"
      "Vorlantix GO reference service: HTTPS JSON API under /api/v1/ on loopback.\n\n";
  for (const auto &o : options()) {
    std::string line = std::string("  --") + o.name + (o.takes_value ? " VALUE" : "");
    // Pads to column 26 but leaves at least one space. "  --port VALUE" has 14 characters and gets
    // 12 spaces; a longer entry would push its help text right instead of touching it.
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    text += line + o.help;
    if (o.env) text += std::string(" [") + o.env + "]";
    text += "\n";
  }
  return text;
}

// Ends in one of three ways: help is set, error is set, or config holds a fully checked Config.
// The order of the stages matters: the environment only fills gaps, secrets are settled before
// they are checked, and config is assigned last, so a failed run never leaves a partial one.
ParsedCommandLine parse_command_line(int argc, const char *const *argv, const EnvLookup &env) {
  ParsedCommandLine result;
  std::map<std::string, std::string> given;
  // For a command line of the wrong form. Refused values leave usage_error unset, so the caller
  // can tell the two apart.
  const auto usage_error = [&](const std::string &why) {
    result.error = why;
    result.usage_error = true;
    return result;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) return usage_error("unexpected argument: " + arg);
    arg = arg.substr(2);
    std::string value;
    bool has_inline_value = false;
    // Splits at the first "=", so --jwt-secret=a=b gives the value "a=b".
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    const Option *option = nullptr;
    for (const auto &o : options()) {
      if (arg == o.name) option = &o;
    }
    if (!option) return usage_error("unknown option: --" + arg);
    if (option->takes_value && !has_inline_value) {
      if (i + 1 >= argc) return usage_error("--" + arg + " needs a value");
      // The next argument is taken as it is, even if it starts with "--".
      value = argv[++i];
    } else if (!option->takes_value && has_inline_value) {
      return usage_error("--" + arg + " takes no value");
    }
    // A repeated option overwrites the earlier one, so the last wins.
    given[arg] = value;
  }
  // Tested after the whole command line, so an unknown option beside --help is still an error, but
  // before the environment and the values, so a bad setting there cannot block the help text.
  if (given.count("help")) {
    result.help = true;
    return result;
  }
  // Kept apart because given is about to mix in the environment, and the rules for secrets and the
  // warning depend on where a value came from.
  const std::map<std::string, std::string> on_command_line = given;
  // Environment fallbacks for whatever the command line did not say.
  for (const auto &o : options()) {
    if (!o.env || given.count(o.name)) continue;
    // An empty variable counts as unset. Otherwise an empty VXGO_SERVICE_OFFLINE would reach
    // parse_flag and mean true.
    if (const char *v = env(o.env); v != nullptr && *v != '\0') given[o.name] = v;
  }
  // A secret comes as text or from a file; the command line wins over the
  // environment, and within one of them only one form may be given.
  for (const auto &[direct, file] : {std::pair{"jwt-secret", "jwt-secret-file"},
                                     std::pair{"qr-secret", "qr-secret-file"}}) {
    const bool direct_given = on_command_line.count(direct) != 0;
    const bool file_given = on_command_line.count(file) != 0;
    if (direct_given && file_given) {
      result.error = std::string("give --") + direct + " or --" + file + ", not both";
      return result;
    }
    // A form from the command line removes the other form that came from the environment. With
    // --jwt-secret-file given and VXGO_SERVICE_JWT_SECRET set, the variable is dropped and the
    // file is read.
    if (direct_given) given.erase(file);
    if (file_given) given.erase(direct);
    // After the removals both can remain only if both came from the environment, so the message
    // names variables instead of options.
    if (given.count(direct) && given.count(file)) {
      const auto env_of = [](const char *name) {
        for (const auto &o : options()) {
          if (name == std::string(o.name)) return o.env;
        }
        return "";
      };
      result.error = std::string("set ") + env_of(direct) + " or " + env_of(file) + ", not both";
      return result;
    }
    if (given.count(file)) {
      std::string secret;
      if (auto why = read_private_secret_file(given[file], secret); !why.empty()) {
        result.error = std::string("--") + file + ": " + why;
        return result;
      }
      // Stored under the direct name, so the checks below treat a secret from a file like one
      // given as text.
      given[direct] = secret;
    }
  }
  // Every local user sees a command line in the process list.
  std::string exposed;
  // Looks only at what was typed: a secret read from a file or the environment is in given by now
  // but causes no warning.
  for (const char *name : {"jwt-secret", "qr-secret"}) {
    if (!on_command_line.count(name)) continue;
    exposed += (exposed.empty() ? "--" : " and --") + std::string(name);
  }
  if (!exposed.empty()) {
    result.warnings.push_back(
        "warning: " + exposed +
        " on the command line can be read by every user of this machine in the process list; "
        "use --jwt-secret-file/--qr-secret-file FILE (mode 0600) or VXGO_SERVICE_JWT_SECRET/"
        "VXGO_QR_SECRET instead");
  }

  // Options that were not given leave the defaults of Config in place.
  Config c;
  const auto fail = [&](const std::string &why) {
    result.error = why;
    return result;
  };
  // Shared by the integer options; it is read only after parse_int has succeeded.
  long long n = 0;
  if (given.count("port")) {
    if (!parse_int(given["port"], 0, 65535, n)) return fail("--port must be 0..65535");
    c.port = static_cast<int>(n);
  }
  if (given.count("control-port")) {
    if (!parse_int(given["control-port"], 0, 65535, n)) {
      return fail("--control-port must be 0..65535");
    }
    c.control_port = static_cast<int>(n);
  }
  if (given.count("host")) c.host = given["host"];
  if (given.count("allow-remote") && !parse_flag(given["allow-remote"], c.allow_remote)) {
    return fail("--allow-remote: expected a boolean");
  }
  if (c.host.empty()) return fail("--host must not be empty");
  // Needs allow_remote already parsed, so the order of these blocks matters.
  if (!is_loopback_host(c.host) && !c.allow_remote) {
    return fail("--host " + c.host +
                " is not a loopback address; this service has demo accounts and fault "
                "switches, pass --allow-remote if you really mean it");
  }
  // A relative XDG_DATA_HOME is skipped in favour of HOME, and an empty HOME counts as unset.
  if (given.count("data-dir")) {
    c.data_dir = given["data-dir"];
  } else if (const char *xdg = env("XDG_DATA_HOME"); xdg && *xdg == '/') {
    c.data_dir = std::filesystem::path(xdg) / "vxgo-service";
  } else if (const char *home = env("HOME"); home && *home) {
    c.data_dir = std::filesystem::path(home) / ".local" / "share" / "vxgo-service";
  } else {
    return fail("no --data-dir given and neither XDG_DATA_HOME nor HOME is set");
  }
  // If no secret is given the field stays empty, and Service::start then reads the one in the data
  // directory or creates it.
  if (given.count("jwt-secret")) {
    c.jwt_secret = given["jwt-secret"];
    if (c.jwt_secret.size() < 32) return fail("the token secret must have at least 32 characters");
  }
  if (given.count("qr-secret")) {
    c.qr_secret = given["qr-secret"];
    if (c.qr_secret.empty()) return fail("the QR secret must not be empty");
  }
  if (given.count("token-ttl")) {
    // The upper limit is ten years of 365 days, 315360000 seconds.
    if (!parse_int(given["token-ttl"], 1, 10LL * 365 * 24 * 3600, n)) {
      return fail("--token-ttl must be a positive number of seconds");
    }
    c.token_ttl_seconds = n;
  }
  if (given.count("control-token")) {
    c.control_token = given["control-token"];
    // The token travels in an HTTP header. The range 0x21..0x7e keeps spaces, control characters
    // and bytes outside ASCII out of it.
    const bool printable = std::all_of(c.control_token.begin(), c.control_token.end(),
                                       [](unsigned char ch) { return ch > 0x20 && ch < 0x7f; });
    if (c.control_token.size() < kMinControlTokenLength || !printable) {
      return fail("--control-token must have at least 16 printable characters without spaces");
    }
  }
  if (given.count("demo-password")) {
    c.demo_password = given["demo-password"];
    if (c.demo_password.empty()) return fail("--demo-password must not be empty");
  }
  if (given.count("max-age-hours")) {
    if (!parse_int(given["max-age-hours"], 1, 10LL * 365 * 24, n)) {
      return fail("--max-age-hours must be 1..87600");
    }
    // The product needs 64 bits: the default of 744 hours is already 2678400000 ms. At the limit
    // of 87600 hours it is 315360000000, far from overflow.
    c.max_age_ms = n * 3600 * 1000;
  }
  if (given.count("latency-ms")) {
    if (!parse_int(given["latency-ms"], 0, 600000, n)) return fail("--latency-ms must be 0..600000");
    c.faults.latency_ms = static_cast<int>(n);
  }
  if (given.count("fail-status")) {
    if (!parse_int(given["fail-status"], 400, 599, n)) {
      return fail("--fail-status must be 400..599");
    }
    c.faults.fail_status = static_cast<int>(n);
  }
  // The parser writes straight into the Config field, and is not called at all when the option is
  // absent.
  if (given.count("fail-share") && !parse_share(given["fail-share"], c.faults.fail_share)) {
    return fail("--fail-share must be a number from 0 to 1");
  }
  if (given.count("fail-path")) c.faults.fail_path = given["fail-path"];
  if (given.count("drop-share") && !parse_share(given["drop-share"], c.faults.drop_share)) {
    return fail("--drop-share must be a number from 0 to 1");
  }
  if (given.count("drop-after") && !parse_flag(given["drop-after"], c.faults.drop_after)) {
    return fail("--drop-after: expected a boolean");
  }
  if (given.count("offline") && !parse_flag(given["offline"], c.faults.offline)) {
    return fail("--offline: expected a boolean");
  }
  if (given.count("force-401") && !parse_flag(given["force-401"], c.faults.force_401)) {
    return fail("--force-401: expected a boolean");
  }
  if (given.count("log-requests") && !parse_flag(given["log-requests"], c.log_requests)) {
    return fail("--log-requests: expected a boolean");
  }
  // Called once all fault options are in, so that it sees their final values.
  if (auto p = c.faults.problem(); !p.empty()) return fail(p);
  // Reads the secrets, the data directory and the demo password, so it must follow the blocks that
  // set them.
  if (auto p = remote_problem(c); !p.empty()) return fail(p);
  result.config = std::move(c);
  return result;
}

}  // namespace vxgo::service
