// Client mistakes of every kind get a 4xx answer with a JSON "message":
// never a 500, never a crash (the sanitizers watch this run).

#include "service_fixture.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vxgo::service::testing {
namespace {

// No state of its own. The tests send their requests through the fixture and judge them with
// expect_client_error, except the compressed and chunked ones, which need a raw connection and
// check the answer text themselves.
class BadInput : public ServiceFixture {};

// Accepts any status from 400 to 499, so callers do not pin the exact one. It has to return void
// because ASSERT_TRUE leaves with a bare return; that ends only this helper, and the caller's loop
// goes on. The assertion also protects the lookup of "message", which would throw on a const json
// that is not an object.
void expect_client_error(const Reply &r, const std::string &what) {
  EXPECT_GE(r.status, 400) << what << ": " << r.raw;
  EXPECT_LT(r.status, 500) << what << ": " << r.raw;
  ASSERT_TRUE(r.body.is_object()) << what << ": " << r.raw;
  EXPECT_TRUE(r.body["message"].is_string()) << what;
  EXPECT_NE(r.content_type.find("application/json"), std::string::npos) << what;
}

TEST_F(BadInput, MalformedBodies) {
  const std::string token = login("ana");
  const char *paths[] = {"/api/v1/platform-administration/auth/login",
                         "/api/v1/attendance/records/check-in",
                         "/api/v1/attendance/records/check-out",
                         "/api/v1/attendance/face/enroll"};
  // Two kinds of mistake: text that does not parse (empty, cut short, trailing comma, invalid
  // UTF-8) and valid JSON that is not an object (arrays, text, a number, null). With four paths
  // this makes 40 requests.
  const char *bodies[] = {"", "{", "{\"a\":1", "[]", "[1,2]", "\"text\"", "42", "null",
                          "{\"username\": \"ana\", }", "\xff\xfe{}"};
  for (const char *path : paths) {
    for (const char *body : bodies) {
      expect_client_error(post_raw(path, body, token), std::string(path) + " <- " + body);
    }
  }
}

TEST_F(BadInput, WrongTypesAndMissingMembers) {
  const std::string token = login("ana");
  // The base for all check-in cases. Each case changes or removes one member of a copy, so a
  // failure points to that member, and no case affects the next.
  const json good = check_in_body("15", {{4.57, -74.12}});
  const auto with = [&](const char *key, json value) {
    json b = good;
    b[key] = std::move(value);
    return b;
  };
  const auto without = [&](const char *key) {
    json b = good;
    b.erase(key);
    return b;
  };
  const std::pair<const char *, json> check_ins[] = {
      {"client_id number", with("client_id", 5)},
      {"client_id empty", with("client_id", "")},
      {"client_id huge", with("client_id", std::string(500, 'x'))},
      {"site_id object", with("site_id", json::object())},
      {"site_id fraction", with("site_id", 1.5)},
      {"method other", with("method", "face")},
      {"method number", with("method", 1)},
      {"check_in_at no zone", with("check_in_at", "2024-01-01T10:00:00")},
      {"check_in_at number", with("check_in_at", 1700000000)},
      {"location text", with("location", "4.5,-74")},
      {"location without lon", with("location", {{"lat", 4.5}})},
      {"location out of range", with("location", {{"lat", 95.0}, {"lon", 0.0}})},
      {"selfie not base64", with("selfie_base64", "@@@")},
      {"liveness text", with("liveness_passed", "yes")},
      {"no client_id", without("client_id")},
      {"no site_id", without("site_id")},
      {"no method", without("method")},
      {"no check_in_at", without("check_in_at")},
      {"unknown site", with("site_id", "nowhere")},
      {"unknown point", with("check_in_point_id", "nowhere")},
  };
  for (const auto &[name, body] : check_ins) {
    expect_client_error(post("/api/v1/attendance/records/check-in", body, token), name);
  }
  // The order matters: the calls below pick entries by index, 0 and 1 for sign-in and 2 to 4 for
  // check-out. A case inserted or appended here needs those indexes and the loop bound adjusted.
  const std::pair<const char *, json> others[] = {
      {"login username number", {{"username", 1}, {"password", "x"}}},
      {"login no password", {{"username", "ana"}}},
      {"check-out no record", {{"check_out_at", "2024-01-01T10:00:00Z"}}},
      {"check-out record bool", {{"record_id", true}, {"check_out_at", "2024-01-01T10:00:00Z"}}},
      {"check-out no time", {{"record_id", "1"}}},
  };
  expect_client_error(post("/api/v1/platform-administration/auth/login", others[0].second), others[0].first);
  expect_client_error(post("/api/v1/platform-administration/auth/login", others[1].second), others[1].first);
  for (int i = 2; i < 5; ++i) {
    expect_client_error(post("/api/v1/attendance/records/check-out", others[i].second, token),
                        others[i].first);
  }
}

TEST_F(BadInput, OversizedBodies) {
  const std::string token = login("ana");
  // Small endpoints take small bodies; the server-wide limit covers the rest.
  const std::string padded_login =
      json{{"username", "ana"}, {"password", std::string(100 * 1024, 'p')}}.dump();
  expect_client_error(post_raw("/api/v1/platform-administration/auth/login", padded_login),
                      "login body of 100 KiB");
  const std::string huge(9 * 1024 * 1024, ' ');
  expect_client_error(post_raw("/api/v1/attendance/face/enroll", huge, token), "9 MiB body");
}

// The defaults describe an exchange that never happened. If the socket, connection or TLS
// handshake fails, the answer stays empty and closed stays false, so the caller's checks fail
// instead of passing by accident.
struct RawExchange {
  std::string answer;
  bool closed = false;  // the service ended the connection (rather than keeping it for more)
};

// Sends `request` in one write, over TLS or plain TCP, and reads the answer
// until the service closes the connection. Waits at most 3 s for more, well
// under the 5 s a kept-alive connection would wait for a next request.
RawExchange exchange_raw(int port, bool tls, const std::string &request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Limits each single receive, not the whole exchange. OpenSSL reads from the same descriptor, so
  // the limit holds for TLS as well. When it runs out, the read fails with EAGAIN or EWOULDBLOCK,
  // the sign that the service kept the connection open.
  timeval limit{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  RawExchange r;
  std::string &answer = r.answer;
  char buf[1024];
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
    if (!tls) {
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      ssize_t n;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, n);
      // recv returns 0 only when the peer has closed in order; a timeout or a reset gives -1 and
      // leaves this false.
      r.closed = n == 0;
    } else {
      SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
      SSL *ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_connect(ssl) == 1) {
        SSL_write(ssl, request.data(), static_cast<int>(request.size()));
        int n;
        // A clean TLS close need not set errno, so a value left from an earlier call could pass
        // for a timeout in the test below.
        errno = 0;
        while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) answer.append(buf, n);
        // Any end other than a timeout counts as closed here, including a reset, which the plain
        // branch does not count.
        r.closed = errno != EAGAIN && errno != EWOULDBLOCK;
      }
      // SSL_set_fd does not hand over ownership of the descriptor, so freeing the session leaves
      // it open for the close() below.
      SSL_free(ssl);
      SSL_CTX_free(ctx);
    }
  }
  ::close(fd);
  return r;
}

// A compressed or chunked body has no size until it has been inflated or
// reassembled: refused before anything reads it, on both listeners. Each
// answer comes while the body is still on its way (a chunk announced as
// 4 GiB, of which a few bytes were sent), and the connection then ends
// rather than taking the body for a next request.
TEST_F(BadInput, CompressedAndChunkedBodiesAreRefusedUnread) {
  const std::string token = service_->control_token();
  struct Case {
    const char *name;
    bool tls;
    std::string request;
    const char *status_line;
  };
  // Both prefixes stop after a header line without the blank line that ends the headers, so each
  // case can add its own headers and then its body.
  const std::string login = "POST /api/v1/platform-administration/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string faults = "PUT /faults HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Control-Token: " + token + "\r\n";
  // Each case announces far more than it sends: the chunk size FFFFFFFF is 4,294,967,295 bytes, of
  // which 12 follow, and the deflated body promises 60,000 and sends two. A service that waited
  // for the rest would give no answer before the 3 s limit. 411 stands for the missing length, 415
  // for the encoding.
  const Case cases[] = {
      {"chunked sign-in", true, login + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n{\"username\":",
       "HTTP/1.1 411"},
      {"gzip sign-in", true,
       login + "Content-Encoding: gzip\r\nContent-Length: 4000000000\r\n\r\n\x1f\x8b\x08\x00", "HTTP/1.1 415"},
      {"chunked switches", false, faults + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n{\"offline\":",
       "HTTP/1.1 411"},
      {"deflated switches", false,
       faults + "Content-Encoding: deflate\r\nContent-Length: 60000\r\n\r\nx\x9c", "HTTP/1.1 415"},
  };
  for (const auto &c : cases) {
    // One flag picks both port and transport: the API listens with TLS, the control interface on
    // plain TCP.
    const RawExchange r = exchange_raw(c.tls ? service_->port() : service_->control_port(), c.tls, c.request);
    const std::string &answer = r.answer;
    EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << c.name << ": " << answer;
    EXPECT_TRUE(r.closed) << c.name;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
    EXPECT_NE(answer.find("\"code\":\"ERR_"), std::string::npos) << c.name;
  }
  // The refused requests must leave no trace: the switch they began to set is still off, and an
  // ordinary sign-in still works.
  EXPECT_EQ(control_get("/faults").body["offline"], false);
  EXPECT_EQ(post("/api/v1/platform-administration/auth/login", {{"username", "ana"}, {"password", kPassword}})
                .status,
            200);
}

TEST_F(BadInput, PathTricksAndUnknownRoutes) {
  const std::string token = login("ana");
  // Separators, dots and a NUL byte, both plain and percent-encoded (%2F is "/", %5C is "\", %2E
  // is "."), and with hex digits in either case, so that it makes no difference whether a route is
  // matched before or after decoding. The last entries are simply unknown names and routes.
  const char *paths[] = {
      "/api/v1/attendance/sites/..%2F7/check-in-points",
      "/api/v1/attendance/sites/7%2Fx/check-in-points",
      "/api/v1/attendance/sites/7%2fx/check-in-points",
      "/api/v1/attendance/sites/../sites/7/check-in-points",
      "/api/v1/attendance/sites/%2E%2E/check-in-points",
      "/api/v1/attendance/sites/7%5C..%5Cx/check-in-points",
      "/api/v1/attendance/sites/7%00/check-in-points",
      "/api/v1/attendance/sites//check-in-points",
      "/api/v1/attendance/sites/nowhere/check-in-points",
      "/assets/logos/../../tls/server-key.pem",
      "/assets/logos/%2e%2e%2ftls%2fserver-key.pem",
      "/api/v1/nothing-here",
      "/api/v2/brand?subdomain=brisano",
  };
  // Sent with a valid token, so that a missing sign-in is not what gets the API paths refused.
  for (const char *p : paths) expect_client_error(get(p, token), p);
  expect_client_error(del("/api/v1/attendance/records/mine", token), "DELETE on a GET route");
}

}  // namespace
}  // namespace vxgo::service::testing
