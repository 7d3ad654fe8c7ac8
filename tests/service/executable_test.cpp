// The program as scripts start it: a clean data directory, the four lines
// on stdout, a working HTTPS URL, a clean stop on SIGTERM, and a reuse of
// what the first start created.

#include "service_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace vxgo::service::testing {
namespace {

// A running service process and its NAME=value lines keyed by name. Whoever receives it must pass
// the pid to stop_binary, which also reaps the child.
struct Started {
  pid_t pid = -1;
  std::map<std::string, std::string> lines;
};

// Runs the service binary and reads its announcement lines; its stderr goes
// to `err_file` when one is named.
Started start_binary(const std::vector<std::string> &args, const std::string &err_file = {}) {
  // out[0] is the end the test reads from, out[1] the end that becomes the child's stdout.
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  Started s;
  s.pid = ::fork();
  if (s.pid == 0) {
    if (!err_file.empty()) {
      // O_TRUNC clears what an earlier run left, so a test that reuses the file sees the output of
      // the latest run only.
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
    }
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // execv wants writable char pointers and a closing nullptr. `bin` and `copy` own the
    // characters and must stay alive until the call; the 127 after it is reached only if execv
    // fails.
    std::vector<char *> argv;
    std::string bin = VXGO_SERVICE_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent's copy of the write end is closed before reading. Otherwise a child that dies early
  // would never produce an end of file and fgets would wait forever.
  FILE *f = ::fdopen(out[0], "r");
  char buf[1024];
  // Ends after four distinct names or at end of file, so callers check lines.size() to learn
  // whether the start succeeded.
  while (s.lines.size() < 4 && std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Splits at the first "=", so a value may contain further ones.
    const auto eq = line.find('=');
    if (eq != std::string::npos) s.lines[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::fclose(f);
  return s;
}

// Asks for an orderly stop and waits for it. Returns the exit code, or -1 when a signal ended the
// process, so a test expecting 0 also proves that SIGTERM is handled.
int stop_binary(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a whole file; one that cannot be opened gives empty text.
std::string slurp(const std::string &p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Executable, StartsFromCleanDirectoryAndPrintsItsLines) {
  TempDir dir;
  // This subdirectory does not exist yet, so the service has to create it itself, and its mode is
  // checked below.
  const std::string data = (dir.path() / "fresh").string();
  Started s = start_binary({"--port", "0", "--data-dir", data});
  ASSERT_EQ(s.lines.size(), 4u);
  // operator[] on the map inserts empty text for a missing name, so an absent line fails the
  // checks below instead of throwing.
  const std::string url = s.lines["VXGO_SERVICE_URL"];
  const std::string ca = s.lines["VXGO_SERVICE_CA"];
  EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  EXPECT_EQ(s.lines["VXGO_SERVICE_CONTROL"].rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(ca.front(), '/');
  EXPECT_TRUE(std::filesystem::exists(ca));

  // The control API answers only with the token it announced.
  const std::string token = s.lines["VXGO_SERVICE_CONTROL_TOKEN"];
  EXPECT_GE(token.size(), 32u);
  httplib::Client control(s.lines["VXGO_SERVICE_CONTROL"]);
  const auto refused = control.Get("/health");
  // Tests whether an HTTP answer arrived at all; the status may be read only after that.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  const auto health = control.Get("/health", {{"X-Control-Token", token}});
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  httplib::Client c(url);
  // Trusts just the announced CA and turns verification on, so the login succeeds only if the
  // server's certificate is signed by it and fits 127.0.0.1.
  c.set_ca_cert_path(ca.c_str());
  c.enable_server_certificate_verification(true);
  const auto r = c.Post("/api/v1/platform-administration/auth/login",
                        R"({"username":"ana","password":"demo1234"})", "application/json");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(stop_binary(s.pid), 0);

  // Secrets and password hashes are the owner's alone.
  const auto mode = [](const std::string &p) {
    // Zeroed first, so a failing stat yields mode 0 and cannot match an expected value.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(data), 0700u);
  EXPECT_EQ(mode(data + "/jwt-secret"), 0600u);
  EXPECT_EQ(mode(data + "/vxgo-service.sqlite"), 0600u);

  // A second start reuses the CA (clients keep trusting it) and the secret
  // (tokens handed out before stay valid).
  const std::string ca_pem = slurp(ca);
  // Read before the second start, because afterwards an overwritten secret could no longer be told
  // from a kept one.
  const std::string secret = slurp(data + "/jwt-secret");
  Started again = start_binary({"--port", "0", "--data-dir", data});
  ASSERT_EQ(again.lines.size(), 4u);
  EXPECT_EQ(slurp(again.lines["VXGO_SERVICE_CA"]), ca_pem);
  EXPECT_NE(again.lines["VXGO_SERVICE_CONTROL_TOKEN"], token) << "a fresh token per start";
  EXPECT_EQ(slurp(data + "/jwt-secret"), secret);
  EXPECT_EQ(stop_binary(again.pid), 0);
}

// Runs the binary to its end and returns its exit code: 127 if it could not be executed, -1 if a
// signal ended it. It waits without a time limit, so it suits only arguments that make the program
// exit by itself; start_binary is for those that keep it running.
int exit_status_of(std::vector<std::string> args, const std::string &err_file = "/dev/null") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    std::string bin = VXGO_SERVICE_BINARY;
    std::vector<char *> argv{bin.data()};
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Executable, RefusesNonLoopbackHostAndRemoteUseWithPublishedSecrets) {
  TempDir dir;
  const std::string data = dir.path().string();
  // Status 2 marks a refusal made from the settings alone, before the data directory is touched.
  EXPECT_EQ(exit_status_of({"--host", "0.0.0.0", "--data-dir", data}), 2);
  // Allowed off loopback, but not with the demo QR secret or a token secret
  // nobody chose: nothing listens and nothing is created.
  EXPECT_EQ(exit_status_of({"--host", "0.0.0.0", "--allow-remote", "--port", "0", "--data-dir",
                            data + "/a", "--jwt-secret", std::string(40, 'k')}),
            2);
  EXPECT_EQ(exit_status_of({"--host", "0.0.0.0", "--allow-remote", "--port", "0", "--data-dir",
                            data + "/b", "--qr-secret", "a-secret-of-this-site"}),
            2);
  // The missing directories show that the check comes before anything is written.
  EXPECT_FALSE(std::filesystem::exists(data + "/a"));
  EXPECT_FALSE(std::filesystem::exists(data + "/b"));

  // Nor with the built-in demo password: for a new directory, or for one
  // seeded with it before. Each refusal is one line saying what to do.
  const std::string err = data + "/stderr";
  // The mode has to be 0600, or the file itself would be refused and hide the refusal under test.
  const auto secret_file = [&](const char *name, const std::string &secret) {
    const std::string path = data + "/" + name;
    std::ofstream(path) << secret << "\n";
    ::chmod(path.c_str(), 0600);
    return path;
  };
  // Complete except for the demo password. The secrets come from files because text on the command
  // line would add a warning to stderr and upset the count of one line below.
  const std::vector<std::string> remote = {
      "--host", "0.0.0.0", "--allow-remote", "--port", "0",
      "--jwt-secret-file", secret_file("jwt", std::string(40, 'k')),
      "--qr-secret-file", secret_file("qr", "a-secret-of-this-site")};
  // Takes the arguments by value, so `remote` stays unchanged for the next use.
  const auto with = [&](std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  EXPECT_EQ(exit_status_of(with(remote, {"--data-dir", data + "/c"}), err), 2);
  EXPECT_FALSE(std::filesystem::exists(data + "/c"));
  std::string said = slurp(err);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("VXGO_SERVICE_DEMO_PASSWORD"), std::string::npos) << said;

  // Seeds a directory with the built-in password through an ordinary local run, stopped before the
  // next one opens it.
  Started seeded = start_binary({"--port", "0", "--data-dir", data + "/d"});
  ASSERT_EQ(seeded.lines.size(), 4u);
  EXPECT_EQ(stop_binary(seeded.pid), 0);
  // Status 1, not 2: the settings pass, since "x" is not the built-in password, and the refusal
  // comes only once the stored accounts are looked at during start.
  EXPECT_EQ(exit_status_of(with(remote, {"--data-dir", data + "/d", "--demo-password", "x"}), err), 1);
  said = slurp(err);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("demo1234"), std::string::npos) << said;
}

// Secrets: from a file only the owner can read, else refused in one line;
// on the command line accepted with one warning, and never printed.
TEST(Executable, SecretFilesMustBePrivateAndSecretsOnTheCommandLineAreWarnedAbout) {
  TempDir dir;
  const std::string data = dir.path().string();
  const std::string secret = data + "/qr-secret";
  std::ofstream(secret) << "a-secret-of-this-site\n";
  ::chmod(secret.c_str(), 0644);
  const std::string err = data + "/stderr";
  // The file's content is acceptable; its mode 0644 is what gets it refused.
  EXPECT_EQ(exit_status_of({"--port", "0", "--data-dir", data + "/a", "--qr-secret-file", secret}, err), 2);
  std::string said = slurp(err);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(secret), std::string::npos) << said;
  // The message gives the file's path and the mode to set, so the user can act on it without
  // looking further.
  EXPECT_NE(said.find("0600"), std::string::npos) << said;

  const std::string jwt = "jwt-secret-given-on-the-command-line-0123456789";
  // Request logging is switched on so that the search for secrets below covers those log lines as
  // well as the start messages.
  Started s = start_binary({"--port", "0", "--data-dir", data + "/b", "--jwt-secret", jwt,
                            "--qr-secret", "a-secret-of-this-site", "--log-requests"},
                           err);
  ASSERT_EQ(s.lines.size(), 4u);
  httplib::Client c(s.lines["VXGO_SERVICE_URL"]);
  c.set_ca_cert_path(s.lines["VXGO_SERVICE_CA"].c_str());
  c.enable_server_certificate_verification(true);
  // Two requests, so that a warning repeated per request would show up in the count.
  for (int i = 0; i < 2; ++i) {
    const auto r = c.Post("/api/v1/platform-administration/auth/login",
                          R"({"username":"ana","password":"demo1234"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  // Stopped before stderr is read, so the text is complete, including anything written at
  // shutdown.
  EXPECT_EQ(stop_binary(s.pid), 0);
  said = slurp(err);
  std::size_t warnings = 0;
  // Counts occurrences; resuming at `at + 1` moves past the current match and lets the loop end.
  for (std::size_t at = said.find("process list"); at != std::string::npos;
       at = said.find("process list", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u) << said;
  EXPECT_EQ(said.find(jwt), std::string::npos) << said;
  EXPECT_EQ(said.find("a-secret-of-this-site"), std::string::npos) << said;
}

}  // namespace
}  // namespace vxgo::service::testing
