// Settings: options over environment over defaults, and the refusals that
// keep a demo service with fault switches off the network.

#include "service.h"
#include "service_config.h"
#include "service_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace vxgo::service {
namespace {

// Runs parse_command_line as main would, but with a map in place of the real environment, so the
// variables of the machine running the tests cannot change a result. HOME is set by default
// because the default data directory is derived from it; a test that passes its own map must add
// HOME or a data directory itself. The result holds either a config or an error text, which the
// tests below check together.
ParsedCommandLine parse(std::vector<const char *> args,
                        std::map<std::string, std::string> env = {{"HOME", "/home/w"}}) {
  // argv[0] is the program name, so the options under test have to start at index 1.
  args.insert(args.begin(), "vxgo-service");
  return parse_command_line(static_cast<int>(args.size()), args.data(),
                            [env](const char *name) -> const char * {
                              // An unset name yields nullptr, distinct from a variable set to
                              // empty text. The returned pointer refers to the lambda's own copy
                              // of the map, so it stays valid while the callable lives.
                              const auto it = env.find(name);
                              return it == env.end() ? nullptr : it->second.c_str();
                            });
}

TEST(Config, Defaults) {
  const auto p = parse({});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->host, "127.0.0.1");
  EXPECT_EQ(p.config->port, 8443);
  EXPECT_EQ(p.config->control_port, 0);
  // Built from HOME because XDG_DATA_HOME is not in the default map; the next test sets both and
  // the XDG path wins.
  EXPECT_EQ(p.config->data_dir, "/home/w/.local/share/vxgo-service");
  EXPECT_EQ(p.config->qr_secret, kDefaultQrSecret);
  // The reference vectors in the crypto tests depend on this length: 66 exceeds the 64-byte
  // SHA-256 block.
  EXPECT_EQ(std::strlen(kDefaultQrSecret), 66u);
  // Empty stands for "none chosen", which is what the remote rule further down refuses.
  EXPECT_TRUE(p.config->jwt_secret.empty());
  EXPECT_EQ(p.config->faults, FaultSwitches{});
}

TEST(Config, OptionsWinOverEnvironment) {
  // Covers three spellings at once: a value as the next argument, a value after "=", and a bare
  // switch.
  const auto p = parse({"--port", "0", "--fail-status=503", "--offline", "--drop-after"},
                       {{"HOME", "/home/w"},
                        {"XDG_DATA_HOME", "/xdg"},
                        {"VXGO_SERVICE_PORT", "9000"},
                        {"VXGO_SERVICE_CONTROL_PORT", "9001"},
                        {"VXGO_QR_SECRET", "another-secret"},
                        {"VXGO_SERVICE_JWT_SECRET", std::string(40, 'k')},
                        {"VXGO_SERVICE_FAIL_SHARE", "0.25"},
                        {"VXGO_SERVICE_FORCE_401", "0"}});
  ASSERT_TRUE(p.config) << p.error;
  // An explicit 0 counts as given and beats the 9000 from the environment; treating 0 as "not set"
  // would break this.
  EXPECT_EQ(p.config->port, 0);
  EXPECT_EQ(p.config->control_port, 9001);
  EXPECT_EQ(p.config->data_dir, "/xdg/vxgo-service");
  EXPECT_EQ(p.config->qr_secret, "another-secret");
  EXPECT_EQ(p.config->jwt_secret, std::string(40, 'k'));
  EXPECT_EQ(p.config->faults.fail_status, 503);
  EXPECT_DOUBLE_EQ(p.config->faults.fail_share, 0.25);
  EXPECT_TRUE(p.config->faults.offline);
  EXPECT_TRUE(p.config->faults.drop_after);
  // The variable is present but says "0", so a switch is read by its value, not by its mere
  // presence.
  EXPECT_FALSE(p.config->faults.force_401);
}

TEST(Config, RefusesBadValues) {
  // Mostly edge values: 65536 is one past the highest port, "80x" has a number with text behind
  // it, the lone "--port" has no value, 200 is not a failure status, and shares must lie in 0 to
  // 1. The last two rows are well-formed addresses refused only because --allow-remote is absent.
  const std::vector<std::vector<const char *>> bad = {
      {"--port", "65536"},        {"--port", "80x"},          {"--port"},
      {"--fail-status", "200"},   {"--fail-share", "1.5"},    {"--drop-share", "-0.1"},
      {"--latency-ms", "-1"},     {"--jwt-secret", "short"},  {"--qr-secret", ""},
      {"--offline=maybe"},        {"--fail-path", "no-slash"}, {"--token-ttl", "0"},
      {"--what"},                 {"stray"},                  {"--host", "192.168.1.5"},
      {"--host", "0.0.0.0"},
  };
  for (const auto &args : bad) {
    const auto p = parse(args);
    EXPECT_FALSE(p.config.has_value()) << args[0];
    EXPECT_FALSE(p.error.empty()) << args[0];
  }
}

TEST(Config, RemoteHostOnlyWhenAllowedAndNeverWithPublishedSecrets) {
  // Both are loopback names, so neither needs --allow-remote or secrets of its own.
  EXPECT_TRUE(parse({"--host", "localhost"}).config);
  EXPECT_TRUE(parse({"--host", "::1"}).config);
  // Must outlive the tables below, which keep only its c_str() pointer. Its 40 characters are
  // above the minimum of 32.
  const std::string jwt(40, 'k');
  // The smallest accepted remote setup: a token secret, a QR secret and a demo password, none of
  // them built in. The refused rows below each take something away from it.
  const auto p = parse({"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(),
                        "--qr-secret", "a-secret-of-this-site", "--demo-password", "of-this-site"});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->host, "0.0.0.0");

  // Without a token secret of its own, with the built-in QR secret, or with
  // the built-in demo password for a data directory yet to be seeded.
  const std::vector<std::vector<const char *>> refused = {
      {"--host", "0.0.0.0", "--allow-remote", "--qr-secret", "a-secret-of-this-site",
       "--demo-password", "of-this-site"},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(), "--demo-password",
       "of-this-site"},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(), "--qr-secret",
       kDefaultQrSecret, "--demo-password", "of-this-site"},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(), "--qr-secret",
       "a-secret-of-this-site"},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(), "--qr-secret",
       "a-secret-of-this-site", "--demo-password", kBuiltInDemoPassword},
      {"--allow-remote"},
  };
  // Giving a built-in value explicitly is refused just like leaving it out. The last row has no
  // --host at all: the rule follows the --allow-remote switch, not the address.
  for (const auto &args : refused) {
    const auto r = parse(args);
    EXPECT_FALSE(r.config.has_value()) << r.error;
    EXPECT_NE(r.error.find("--allow-remote"), std::string::npos) << r.error;
    // These command lines are well formed and refused by policy, so they are not reported as usage
    // errors.
    EXPECT_FALSE(r.usage_error) << r.error;
  }
  // The secrets may come from the environment as well.
  EXPECT_TRUE(parse({"--host", "0.0.0.0", "--allow-remote"},
                    {{"HOME", "/home/w"},
                     {"VXGO_SERVICE_JWT_SECRET", jwt},
                     {"VXGO_QR_SECRET", "a-secret-of-this-site"},
                     {"VXGO_SERVICE_DEMO_PASSWORD", "of-this-site"}})
                  .config);
  // A configuration built in code is held to the same rule at start.
  Config in_code;
  in_code.allow_remote = true;
  // remote_problem returns the reason as text, and empty text means there is none. This path never
  // goes through the command line parser.
  EXPECT_FALSE(remote_problem(in_code).empty());
}

TEST(Config, ControlTokenAndTimeWindow) {
  const auto defaults = parse({});
  ASSERT_TRUE(defaults.config);
  EXPECT_TRUE(defaults.config->control_token.empty()) << "made at start";
  EXPECT_EQ(defaults.config->max_ahead_ms, 2 * 60 * 1000);
  // The LL suffix matters: 31 days are 2,678,400,000 ms, more than a 32-bit int can hold.
  EXPECT_EQ(defaults.config->max_age_ms, 31LL * 24 * 3600 * 1000);

  const auto p = parse({"--control-token", "0123456789abcdef", "--max-age-hours", "240"});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->control_token, "0123456789abcdef");
  EXPECT_EQ(p.config->max_age_ms, 240LL * 3600 * 1000);
  // "with spaces inside it" has 21 characters, more than the 16-character token accepted above, so
  // its spaces are what gets it refused and not its length. "1h" shows that hours are a plain
  // number without a unit.
  for (const std::vector<const char *> &bad :
       {std::vector<const char *>{"--control-token", "short"},
        std::vector<const char *>{"--control-token", "with spaces inside it"},
        std::vector<const char *>{"--max-age-hours", "0"},
        std::vector<const char *>{"--max-age-hours", "1h"}}) {
    EXPECT_FALSE(parse(bad).config.has_value()) << bad[0] << " " << bad[1];
  }
}

TEST(Config, HelpAndMissingHome) {
  EXPECT_TRUE(parse({"--help"}).help);
  // With neither HOME nor --data-dir there is nowhere to derive the data directory from, so
  // parsing fails instead of falling back to some other place.
  EXPECT_FALSE(parse({}, {}).config.has_value());
  EXPECT_TRUE(parse({"--data-dir", "/d"}, {}).config.has_value());
}

// A data directory seeded earlier keeps the passwords it was seeded with:
// with --allow-remote the service starts only when its accounts no longer
// take the built-in one, whatever --demo-password says now.
TEST(Config, RemoteUseRefusesADataDirectoryStillOnTheBuiltInDemoPassword) {
  // Starts a real service on the directory and returns empty text on success or the exception's
  // message on refusal. The service is local to the lambda, so it is destroyed before the next
  // call opens the same directory.
  const auto start = [](const std::filesystem::path &dir, bool remote, const char *password) {
    Config c;
    c.port = 0;
    c.data_dir = dir;
    // A low count keeps the password hashing done at seeding cheap.
    c.pbkdf2_iterations = 1000;
    c.demo_password = password;
    c.allow_remote = remote;
    // With the token and QR secrets supplied, the demo password is the only thing left that can
    // cause a refusal.
    if (remote) {
      c.jwt_secret = std::string(40, 'k');
      c.qr_secret = "a-secret-of-this-site";
    }
    Service service(c);
    try {
      service.start();
      return std::string();
    } catch (const std::runtime_error &e) {
      return std::string(e.what());
    }
  };
  testing::TempDir tmp;
  // A local start is allowed with the built-in password and leaves accounts seeded with it for the
  // next step.
  ASSERT_EQ(start(tmp.path() / "demo", false, kBuiltInDemoPassword), "");
  // The new password is acceptable as a setting, but it does not replace the one already stored,
  // so the start must fail.
  const std::string refused = start(tmp.path() / "demo", true, "of-this-site");
  EXPECT_NE(refused.find("--allow-remote"), std::string::npos) << refused;
  EXPECT_NE(refused.find(kBuiltInDemoPassword), std::string::npos) << refused;
  EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;

  ASSERT_EQ(start(tmp.path() / "own", false, "of-this-site"), "");
  EXPECT_EQ(start(tmp.path() / "own", true, kBuiltInDemoPassword), "")
      << "seeded with a password of its own";
}

// Secrets as text show in the process list: files (the owner's alone) and
// the environment are the safe forms, and the text form is warned about.
TEST(Config, SecretsFromPrivateFilesOrTheEnvironment) {
  testing::TempDir tmp;
  // Writes the text first and sets the mode afterwards: a file made 0400 beforehand could not be
  // opened for writing by an ordinary owner, and the mode at creation depends on the umask. The
  // stream is a temporary, so it is flushed and closed before the chmod.
  const auto file = [&](const char *name, const std::string &text, mode_t mode) {
    const std::string path = (tmp.path() / name).string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  };
  const std::string jwt(40, 'j');
  const std::string jwt_file = file("jwt", jwt + "\n", 0600);
  // A Windows line ending and a read-only mode: both must be accepted, and the line end must not
  // become part of the secret.
  const std::string qr_file = file("qr", "qr-secret-from-a-file\r\n", 0400);

  auto p = parse({"--jwt-secret-file", jwt_file.c_str(), "--qr-secret-file", qr_file.c_str()});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->jwt_secret, jwt);
  EXPECT_EQ(p.config->qr_secret, "qr-secret-from-a-file");
  EXPECT_TRUE(p.warnings.empty());

  // The command line wins over the environment, in either form.
  p = parse({"--qr-secret-file", qr_file.c_str()},
            {{"HOME", "/home/w"}, {"VXGO_QR_SECRET", "from-the-environment"}});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->qr_secret, "qr-secret-from-a-file");
  // The variables have a _FILE form too, matching the options, and it brings no warning either.
  p = parse({}, {{"HOME", "/home/w"},
                 {"VXGO_QR_SECRET_FILE", qr_file},
                 {"VXGO_SERVICE_JWT_SECRET_FILE", jwt_file}});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->qr_secret, "qr-secret-from-a-file");
  EXPECT_EQ(p.config->jwt_secret, jwt);
  EXPECT_TRUE(p.warnings.empty());

  // Text on the command line still works, with one warning for both.
  p = parse({"--qr-secret", "a-secret-of-this-site", "--jwt-secret", jwt.c_str()});
  ASSERT_TRUE(p.config) << p.error;
  // Two secrets given as text still make one warning, which has to name both options.
  ASSERT_EQ(p.warnings.size(), 1u);
  for (const char *named : {"--qr-secret", "--jwt-secret", "process list", "-file"}) {
    EXPECT_NE(p.warnings[0].find(named), std::string::npos) << p.warnings[0];
  }
  EXPECT_EQ(p.warnings[0].find('\n'), std::string::npos);
  EXPECT_EQ(p.warnings[0].find(jwt), std::string::npos) << "the warning shows no secret";

  // The arguments are std::string because several are paths made at run time. `mentions` is a
  // fragment the error must contain, which proves the refusal came from the intended check and not
  // from another one.
  struct Refused {
    const char *name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char *mentions;
  };
  const std::string open_to_group = file("group", "qr\n", 0640);
  const std::string open_to_all = file("all", "qr\n", 0644);
  const std::string short_jwt = file("short", "too-short\n", 0600);
  // Only a line end, which is stripped, so the secret that remains is empty.
  const std::string empty = file("empty", "\n", 0600);
  // The first two rows differ in mode only: group read is already too much. "32" is the minimum
  // length for the token secret, so a secret from a file meets the same limit as one given as
  // text. Giving both forms at the same level is an error instead of one silently winning.
  const Refused refused[] = {
      {"readable by the group", {"--qr-secret-file", open_to_group}, {}, "0640"},
      {"readable by all", {"--jwt-secret-file", open_to_all}, {}, "0644"},
      {"a directory", {"--qr-secret-file", tmp.path().string()}, {}, "not a regular file"},
      {"missing", {"--qr-secret-file", tmp.path().string() + "/none"}, {}, "none"},
      {"too short a token secret", {"--jwt-secret-file", short_jwt}, {}, "32"},
      {"empty", {"--qr-secret-file", empty}, {}, "empty"},
      {"both forms", {"--qr-secret", "x", "--qr-secret-file", qr_file}, {}, "not both"},
      {"both forms in the environment",
       {},
       {{"VXGO_QR_SECRET", "x"}, {"VXGO_QR_SECRET_FILE", qr_file}},
       "not both"},
  };
  for (const auto &r : refused) {
    // These pointers refer to the strings in r.args, which live longer than the call.
    std::vector<const char *> args;
    for (const auto &a : r.args) args.push_back(a.c_str());
    // A copy, since the table is const. HOME is added so that a missing data directory cannot be
    // the cause of the failure.
    auto env = r.env;
    env["HOME"] = "/home/w";
    const auto result = parse(args, env);
    EXPECT_FALSE(result.config.has_value()) << r.name;
    EXPECT_NE(result.error.find(r.mentions), std::string::npos) << r.name << ": " << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << r.name;
  }
  // Someone else's file, however private, is refused too.
  if (::geteuid() == 0) {
    // Giving a file to another user needs root, hence the condition. The mode is the accepted 0600
    // and root could read the file anyway, so only the check of the owner can refuse it.
    const std::string theirs = file("theirs", "qr\n", 0600);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const auto result = parse({"--qr-secret-file", theirs.c_str()});
    EXPECT_FALSE(result.config.has_value());
    EXPECT_NE(result.error.find("another user"), std::string::npos) << result.error;
  }
}

}  // namespace
}  // namespace vxgo::service
