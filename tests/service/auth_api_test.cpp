// Sign-in, "me" and the token rules every protected endpoint applies.

#include "crypto.h"
#include "service_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>

namespace vxgo::service::testing {
namespace {

constexpr const char *kLogin = "/api/v1/platform-administration/auth/login";
constexpr const char *kMe = "/api/v1/platform-administration/me/permissions";
constexpr const char *kSites = "/api/v1/attendance/sites/mine";

// Takes the text between the first two dots, the JWT payload: in "aaa.bbb.ccc" the dots are at 3
// and 7, so substr(4, 3) gives "bbb". The signature is not checked, and the decoded result is
// dereferenced without a test, so pass only a token from a successful sign-in.
json claims_of(const std::string &token) {
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  return json::parse(*base64url_decode(token.substr(first + 1, second - first - 1)));
}

// Adds nothing to the fixture. Unlike AttendanceApi it keeps no token, since signing in is itself
// under test and each case makes the token it needs.
class AuthApi : public ServiceFixture {};

TEST_F(AuthApi, SignInAnswersTheShapeAndClaimsTheClientReads) {
  const Reply r = post(kLogin, {{"username", "sofia"}, {"password", kPassword}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_TRUE(r.body["access_token"].is_string());
  EXPECT_EQ(r.body["user_id"], 102);
  EXPECT_EQ(r.body["username"], "sofia");
  EXPECT_EQ(r.body["display_name"], "Sofía Ramírez");
  EXPECT_EQ(r.body["expires_in"], config_.token_ttl_seconds);
  // The key must be present and null, not left out. contains() goes first because indexing a const
  // json by an absent key is undefined.
  EXPECT_TRUE(r.body.contains("refresh_token") && r.body["refresh_token"].is_null());
  EXPECT_FALSE(r.body.contains("data"));

  const json claims = claims_of(r.body["access_token"]);
  EXPECT_EQ(claims["tenant_id"], 1);
  EXPECT_EQ(claims["username"], "sofia");
  EXPECT_EQ(claims["display_name"], "Sofía Ramírez");
  // Arrays compare in order, so the permissions must come in this sequence too.
  EXPECT_EQ(claims["permissions"],
            json({"attendance.read", "attendance.close", "attendance.check_in_point.qr_host",
                  "user.manage"}));
  EXPECT_EQ(claims["apps"], json({"attendance", "work_orders"}));
  EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(),
            config_.token_ttl_seconds);
}

TEST_F(AuthApi, TenantClaimComesAsTextForTextTenants) {
  // json equality keeps types apart: a numeric tenant would not equal this text, just as "1" would
  // not equal the number 1 expected for sofia.
  EXPECT_EQ(claims_of(login("marta"))["tenant_id"], "lumen-co");
  EXPECT_EQ(claims_of(login("luis"))["apps"], json({"attendance"}));
}

TEST_F(AuthApi, WrongCredentialsGet401WithMessage) {
  const json cases[] = {
      {{"username", "ana"}, {"password", "demo12345"}},
      {{"username", "nadie"}, {"password", kPassword}},
      {{"username", "ana"}, {"password", ""}},
      {{"username", ""}, {"password", kPassword}},
  };
  for (const auto &body : cases) {
    const Reply r = post(kLogin, body);
    EXPECT_EQ(r.status, 401) << body.dump();
    // One message for all the cases, so the answer does not tell whether the name or the password
    // was wrong.
    EXPECT_EQ(r.body["message"], "Usuario o contraseña incorrectos") << body.dump();
  }
  // User names are not case-sensitive; passwords are.
  EXPECT_EQ(post(kLogin, {{"username", "ANA"}, {"password", kPassword}}).status, 200);
  EXPECT_EQ(post(kLogin, {{"username", "ana"}, {"password", "DEMO1234"}}).status, 401);
}

TEST_F(AuthApi, PasswordsAreStoredAsPbkdf2Hashes) {
  // A second connection to the service's own file; SQLiteCpp opens it read-only by default, so the
  // test cannot change what it inspects.
  SQLite::Database db((config_.data_dir / "vxgo-service.sqlite").string());
  SQLite::Statement q(db, "SELECT password_hash FROM users");
  int users = 0;
  while (q.executeStep()) {
    const std::string hash = q.getColumn(0).getString();
    EXPECT_EQ(hash.rfind("pbkdf2-sha256$", 0), 0u) << hash;
    EXPECT_EQ(hash.find(kPassword), std::string::npos);
    EXPECT_TRUE(verify_password(kPassword, hash));
    ++users;
  }
  // Without a minimum count, an empty table would skip the loop and pass.
  EXPECT_GE(users, 4);
}

TEST_F(AuthApi, MeAnswersCurrentPermissionsAndApps) {
  const Reply r = get(kMe, login("sofia"));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["permissions"].size(), 4u);
  EXPECT_EQ(r.body["apps"], json({"attendance", "work_orders"}));

  const Reply worker = get(kMe, login("ana"));
  // A worker without permissions gets empty arrays, not null or absent members.
  EXPECT_EQ(worker.body["permissions"], json::array());
  EXPECT_EQ(worker.body["apps"], json::array());
}

TEST_F(AuthApi, MissingBadOrExpiredTokenGets401) {
  const std::string good = login("ana");
  std::string tampered = good;
  // The last base64url character may hold unused bits, so changing it could leave the signature
  // bytes as they were. The third from the end holds only signature bits, and the A/B swap
  // guarantees a different character.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  // The user and tenant exist and the expiry is 600 s ahead, which leaves the signing key as the
  // only reason to refuse. exp is in seconds, the clock in milliseconds.
  const std::string foreign =
      jwt_sign({{"user_id", 101}, {"tenant_id", 1}, {"exp", clock_.ms / 1000 + 600}},
               std::string(40, 'z'));
  const std::string unknown_user = [&] {
    // Signed with the service's own secret, but for a user it does not have.
    const std::string secret =
        [&] {
          std::ifstream in(config_.data_dir / "jwt-secret");
          std::string s;
          std::getline(in, s);
          return s;
        }();
    return jwt_sign({{"user_id", 999}, {"tenant_id", 1}, {"exp", clock_.ms / 1000 + 600}}, secret);
  }();

  struct Case {
    const char *name;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"no header", {}},
      {"not bearer", {{"Authorization", "Basic " + good}}},
      {"garbage", {{"Authorization", "Bearer abc.def.ghi"}}},
      {"tampered signature", {{"Authorization", "Bearer " + tampered}}},
      {"other secret", {{"Authorization", "Bearer " + foreign}}},
      {"unknown user", {{"Authorization", "Bearer " + unknown_user}}},
  };
  for (const auto &c : cases) {
    const Reply r = get(kSites, {}, c.headers);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_TRUE(r.body.contains("message")) << c.name;
  }

  // Shows the token works before the clock moves, so the 401 below can only come from its age.
  ASSERT_EQ(get(kSites, good).status, 200);
  clock_.advance_seconds(config_.token_ttl_seconds + 1);
  const Reply expired = get(kSites, good);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["message"], "Sesión expirada");
}

TEST_F(AuthApi, TenantHeaderMustMatchTheToken) {
  const std::string token = login("ana");
  // The header is text while the tenant claim is the number 1, so the comparison has to bridge the
  // two forms.
  EXPECT_EQ(get(kSites, token, {{"X-Tenant-ID", "1"}}).status, 200);
  const Reply other = get(kSites, token, {{"X-Tenant-ID", "lumen-co"}});
  // 403 rather than 401: the token itself is valid, only the tenant asked for is not its own.
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.body["code"], "ERR_TENANT_MISMATCH");
  EXPECT_TRUE(other.body["message"].is_string());
}

}  // namespace
}  // namespace vxgo::service::testing
