/*
 * Gives each test a running service of its own and turns HTTP results into plain Reply values.
 * SetUp fills the configuration, lets the test change it, then constructs and starts the service;
 * TearDown stops it. Each request helper builds a fresh client for either the API or the control
 * listener, sends one request and passes the result through to_reply, so a failed connection
 * becomes a value to check and not an exception. The test clock feeds both the service and the
 * timestamps in check-in bodies.
 */
#include "service_fixture.h"

#include "crypto.h"

#include <cstdlib>

namespace vxgo::service::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six trailing X in place, so it needs a writable string that ends with
  // them.
  std::string pattern = (fs::temp_directory_path() / "vxgo-service-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw on a file system error; an exception leaving a
  // destructor would end the whole test run.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// 16 random bytes give 32 hex digits.
std::string new_client_id() { return to_hex(random_bytes(16)); }

void ServiceFixture::SetUp() {
  config_.host = "127.0.0.1";
  // Port 0 asks the system for a free port, so tests can run side by side; the real addresses come
  // from base_url() and control_url().
  config_.port = 0;
  config_.control_port = 0;
  config_.data_dir = dir_.path() / "data";
  // The hash format records the cost; a low one keeps each start quick.
  config_.pbkdf2_iterations = 1000;
  // The service calls back into this fixture, so clock_ must outlive it. Members are destroyed in
  // reverse order of declaration, and the header declares dir_ and clock_ before service_ for this
  // to hold.
  config_.clock = [this] { return clock_.ms.load(); };
  // Comes after the defaults so that a test's values win, and before the constructor, which takes
  // the finished configuration.
  configure(config_);
  service_ = std::make_unique<Service>(config_);
  service_->start();
}

void ServiceFixture::TearDown() {
  // The pointer is still null when SetUp fails before the service is constructed.
  if (service_) service_->stop();
}

httplib::Client ServiceFixture::api_client() const {
  httplib::Client c(service_->base_url());
  // Verification is on, so the service's own CA has to be given here; the system's store would not
  // know it.
  c.set_ca_cert_path(service_->ca_file().c_str());
  c.enable_server_certificate_verification(true);
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  return c;
}

httplib::Client ServiceFixture::control_client() const {
  httplib::Client c(service_->control_url());
  c.set_connection_timeout(5);
  c.set_default_headers({{kControlTokenHeader, service_->control_token()}});
  return c;
}

namespace {

// On a transport error only the error is set, leaving status 0 and a null body.
Reply to_reply(const httplib::Result &r) {
  Reply reply;
  reply.error = r.error();
  if (!r) return reply;
  reply.status = r->status;
  reply.raw = r->body;
  reply.content_type = r->get_header_value("Content-Type");
  // With exceptions off, text that is not JSON yields a discarded value, which is turned into null
  // so that tests see one plain form.
  reply.body = json::parse(r->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

httplib::Headers auth(const std::string &token) {
  httplib::Headers h;
  // An empty token sends no Authorization header at all, which is how a test makes an anonymous
  // request.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

}  // namespace

Reply ServiceFixture::get(const std::string &path, const std::string &token,
                          const httplib::Headers &extra) {
  auto headers = auth(token);
  // Headers is a multimap: an extra header is added next to one of the same name and does not
  // replace it.
  headers.insert(extra.begin(), extra.end());
  return to_reply(api_client().Get(path, headers));
}

Reply ServiceFixture::post(const std::string &path, const json &body, const std::string &token) {
  return post_raw(path, body.dump(), token);
}

// Takes the body as text, so a test can send malformed JSON under a JSON content type.
Reply ServiceFixture::post_raw(const std::string &path, const std::string &body,
                               const std::string &token) {
  return to_reply(api_client().Post(path, auth(token), body, "application/json"));
}

Reply ServiceFixture::del(const std::string &path, const std::string &token) {
  return to_reply(api_client().Delete(path, auth(token)));
}

Reply ServiceFixture::control_get(const std::string &path) {
  return to_reply(control_client().Get(path));
}

Reply ServiceFixture::control_put(const std::string &path, const json &body) {
  return to_reply(control_client().Put(path, body.dump(), "application/json"));
}

Reply ServiceFixture::control_post(const std::string &path) {
  return to_reply(control_client().Post(path, "", "application/json"));
}

// Reports a failed sign-in without ending the test, as a fatal ASSERT needs a void function. The
// empty string returned then makes later calls go out unauthenticated.
std::string ServiceFixture::login(const std::string &username) {
  const Reply r = post("/api/v1/platform-administration/auth/login",
                       {{"username", username}, {"password", kPassword}});
  if (r.status != 200 || !r.body.contains("access_token")) {
    ADD_FAILURE() << "sign-in of " << username << " failed: " << r.status << " " << r.raw;
    return {};
  }
  return r.body["access_token"].get<std::string>();
}

json ServiceFixture::check_in_body(const std::string &site_id,
                                   std::optional<std::pair<double, double>> lat_lon,
                                   const std::string &method) {
  json body = {{"client_id", new_client_id()},
               {"site_id", site_id},
               {"method", method},
               {"check_in_at", format_iso8601(clock_.ms.load())}};
  // The pair is latitude first. Without a position the key is left out, not sent as null.
  if (lat_lon) body["location"] = {{"lon", lat_lon->second}, {"lat", lat_lon->first}};
  return body;
}

// Derives the code from the time passed in, not from the test clock, so a test can ask for one of
// an earlier or later step. The secret is the one the service was configured with.
std::string ServiceFixture::qr_code_at(UnixMs ms) const {
  return rotating_code_for_step(config_.qr_secret, rotating_step(ms));
}

}  // namespace vxgo::service::testing
