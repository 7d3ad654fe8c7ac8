// Settings: options over environment over defaults, and the refusals that
// keep a demo service with fault switches off the network.

#include "service_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace vxgo::service {
namespace {

ParsedCommandLine parse(std::vector<const char *> args,
                        std::map<std::string, std::string> env = {{"HOME", "/home/w"}}) {
  args.insert(args.begin(), "vxgo-service");
  return parse_command_line(static_cast<int>(args.size()), args.data(),
                            [env](const char *name) -> const char * {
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
  EXPECT_EQ(p.config->data_dir, "/home/w/.local/share/vxgo-service");
  EXPECT_EQ(p.config->qr_secret, kDefaultQrSecret);
  EXPECT_EQ(std::strlen(kDefaultQrSecret), 66u);
  EXPECT_TRUE(p.config->jwt_secret.empty());
  EXPECT_EQ(p.config->faults, FaultSwitches{});
}

TEST(Config, OptionsWinOverEnvironment) {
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
  EXPECT_EQ(p.config->port, 0);
  EXPECT_EQ(p.config->control_port, 9001);
  EXPECT_EQ(p.config->data_dir, "/xdg/vxgo-service");
  EXPECT_EQ(p.config->qr_secret, "another-secret");
  EXPECT_EQ(p.config->jwt_secret, std::string(40, 'k'));
  EXPECT_EQ(p.config->faults.fail_status, 503);
  EXPECT_DOUBLE_EQ(p.config->faults.fail_share, 0.25);
  EXPECT_TRUE(p.config->faults.offline);
  EXPECT_TRUE(p.config->faults.drop_after);
  EXPECT_FALSE(p.config->faults.force_401);
}

TEST(Config, RefusesBadValues) {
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
  EXPECT_TRUE(parse({"--host", "localhost"}).config);
  EXPECT_TRUE(parse({"--host", "::1"}).config);
  const std::string jwt(40, 'k');
  const auto p = parse({"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(),
                        "--qr-secret", "a-secret-of-this-site"});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->host, "0.0.0.0");

  // Without a token secret of its own, or with the built-in QR secret.
  const std::vector<std::vector<const char *>> refused = {
      {"--host", "0.0.0.0", "--allow-remote", "--qr-secret", "a-secret-of-this-site"},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str()},
      {"--host", "0.0.0.0", "--allow-remote", "--jwt-secret", jwt.c_str(), "--qr-secret",
       kDefaultQrSecret},
      {"--allow-remote"},
  };
  for (const auto &args : refused) {
    const auto r = parse(args);
    EXPECT_FALSE(r.config.has_value()) << r.error;
    EXPECT_NE(r.error.find("--allow-remote"), std::string::npos) << r.error;
  }
  // The secrets may come from the environment as well.
  EXPECT_TRUE(parse({"--host", "0.0.0.0", "--allow-remote"},
                    {{"HOME", "/home/w"},
                     {"VXGO_SERVICE_JWT_SECRET", jwt},
                     {"VXGO_QR_SECRET", "a-secret-of-this-site"}})
                  .config);
  // A configuration built in code is held to the same rule at start.
  Config in_code;
  in_code.allow_remote = true;
  EXPECT_FALSE(remote_problem(in_code).empty());
}

TEST(Config, ControlTokenAndTimeWindow) {
  const auto defaults = parse({});
  ASSERT_TRUE(defaults.config);
  EXPECT_TRUE(defaults.config->control_token.empty()) << "made at start";
  EXPECT_EQ(defaults.config->max_ahead_ms, 2 * 60 * 1000);
  EXPECT_EQ(defaults.config->max_age_ms, 31LL * 24 * 3600 * 1000);

  const auto p = parse({"--control-token", "0123456789abcdef", "--max-age-hours", "240"});
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->control_token, "0123456789abcdef");
  EXPECT_EQ(p.config->max_age_ms, 240LL * 3600 * 1000);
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
  EXPECT_FALSE(parse({}, {}).config.has_value());
  EXPECT_TRUE(parse({"--data-dir", "/d"}, {}).config.has_value());
}

}  // namespace
}  // namespace vxgo::service
