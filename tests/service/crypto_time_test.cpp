// Building blocks whose faults would be invisible through the API: the
// rotating code against an independent HMAC implementation, token checks,
// password hashes and ISO 8601 reading.

#include "crypto.h"
#include "iso_time.h"
#include "service_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vxgo::service {
namespace {

// Compares codes with fixed values computed elsewhere, because a service and a test sharing one
// wrong HMAC would still agree with each other.
TEST(RotatingCode, MatchesReferenceHmacOverDecimalStep) {
  // Vectors from Python's hmac module with the 66-character default secret,
  // longer than the SHA-256 block, so the key is hashed first.
  EXPECT_EQ(rotating_code_for_step(kDefaultQrSecret, 0),
            "a139c2ceefd788f5292c98414c1e4d4f4e75028054fe8c81febfaf7fb0e0bc01");
  // This is the step that 1'700'000'000'000 ms falls in, as the next test shows.
  EXPECT_EQ(rotating_code_for_step(kDefaultQrSecret, 170000000),
            "f78b19a5fbe56e0b366a64780a4912f8147472adc92d8b1608398160b511f0ec");
  // The three-byte key takes the other path: it is shorter than a block, so it is padded and not
  // hashed first.
  EXPECT_EQ(to_hex(hmac_sha256("key", "The quick brown fox jumps over the lazy dog")),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(RotatingCode, StepChangesOnWholeTenSeconds) {
  // The step is the time in milliseconds divided by 10,000 and rounded down: 1,700,000,009,999
  // still gives 170,000,000, and one millisecond more gives the next step.
  EXPECT_EQ(rotating_step(1'700'000'000'000), 170'000'000);
  EXPECT_EQ(rotating_step(1'700'000'009'999), 170'000'000);
  EXPECT_EQ(rotating_step(1'700'000'010'000), 170'000'001);
  EXPECT_EQ(rotating_step(999), 0);
}

TEST(Jwt, SignedTokenVerifiesAndCarriesClaims) {
  // The token expires at 2000 and is checked at 1999, the last moment it is valid; the table below
  // checks 2000 itself and expects Expired.
  const nlohmann::ordered_json claims = {{"user_id", 7}, {"exp", 2000}};
  const auto check = jwt_verify(jwt_sign(claims, "s3cret-s3cret-s3cret-s3cret-s3cret"),
                                "s3cret-s3cret-s3cret-s3cret-s3cret", 1999);
  ASSERT_EQ(check.problem, JwtProblem::None);
  EXPECT_EQ(nlohmann::json::parse(check.claims_json)["user_id"], 7);
}

TEST(Jwt, RefusesForgedExpiredAndMalformedTokens) {
  const std::string secret = "s3cret-s3cret-s3cret-s3cret-s3cret";
  const std::string token = jwt_sign({{"user_id", 7}, {"exp", 2000}}, secret);
  // The first and last dots enclose the payload, so the header and signature can be cut out and
  // joined with other content.
  const auto dot1 = token.find('.');
  const auto dot2 = token.rfind('.');
  const std::string header = token.substr(0, dot1);
  const std::string signature = token.substr(dot2 + 1);
  // Same signature, payload changed to another user.
  const std::string forged_payload =
      header + "." + base64url_encode(R"({"user_id":8,"exp":2000})") + "." + signature;
  // The trailing dot leaves an empty third segment. The token thus has the right shape, and the
  // refusal has to come from the algorithm.
  const std::string alg_none = base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
                               base64url_encode(R"({"user_id":7,"exp":2000})") + ".";

  struct Case {
    const char *name;
    std::string token;
    std::string secret;
    std::int64_t now;
    JwtProblem expected;
  };
  // Apart from the "at expiry" row the time is 1000, well before expiry, so expiry cannot hide the
  // problem a row is about.
  const Case cases[] = {
      {"other secret", token, secret + "x", 1000, JwtProblem::BadSignature},
      {"changed payload", forged_payload, secret, 1000, JwtProblem::BadSignature},
      {"alg none", alg_none, secret, 1000, JwtProblem::WrongAlgorithm},
      {"at expiry", token, secret, 2000, JwtProblem::Expired},
      {"two segments", header + "." + signature, secret, 1000, JwtProblem::Malformed},
      {"not base64", header + ".%%%." + signature, secret, 1000, JwtProblem::Malformed},
      {"empty", "", secret, 1000, JwtProblem::Malformed},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(jwt_verify(c.token, c.secret, c.now).problem, c.expected) << c.name;
  }
}

TEST(Jwt, RefusesTokenWithoutExpiry) {
  const std::string secret = "s3cret-s3cret-s3cret-s3cret-s3cret";
  // The signature is right and the time is 0, so the missing claim is the only cause. Which
  // problem is reported is left open.
  EXPECT_NE(jwt_verify(jwt_sign({{"user_id", 7}}, secret), secret, 0).problem, JwtProblem::None);
}

TEST(Password, HashIsSaltedAndVerifies) {
  // Same password and same count, so only a fresh salt can make the two results differ.
  const std::string a = hash_password("demo1234", 1000);
  const std::string b = hash_password("demo1234", 1000);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("demo1234"), std::string::npos);
  // rfind with position 0 is a prefix test. The iteration count is stored in the text, and
  // verify_password gets no count as an argument.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(verify_password("demo1234", a));
  EXPECT_FALSE(verify_password("demo1235", a));
  EXPECT_FALSE(verify_password("", a));
  // Damaged or foreign hash texts must give a plain false, not an exception.
  for (const char *broken : {"", "demo1234", "pbkdf2-sha256$x$AA==$AA==", "md5$1$a$b",
                             "pbkdf2-sha256$1000$!!$AAAA"}) {
    EXPECT_FALSE(verify_password("demo1234", broken)) << broken;
  }
}

TEST(Base64, RejectsWhatIsNotBase64) {
  EXPECT_EQ(base64_decode("aGVsbG8="), "hello");
  EXPECT_EQ(base64url_decode("aGVsbG8"), "hello");
  // Missing padding, a lone character (6 bits, less than a byte), characters outside the alphabet,
  // a space inside, and one "=" too many.
  for (const char *bad : {"aGVsbG8", "a", "****", "aGVs bG8=", "aGVsbG8=="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(Iso8601, ReadsZonesAndFractions) {
  struct Case {
    const char *text;
    UnixMs expected;
  };
  // 14:30 at -05:00 and 19:30 in UTC are the same instant. ".5" means half a second, so 500 ms and
  // not 5. An offset may lack its colon, and digits beyond milliseconds are dropped.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T19:30:00.000Z", 1709235000000},
      {"2024-02-29T14:30:00-05:00", 1709235000000},
      {"2024-02-29T20:30:00.5+0100", 1709235000500},
      {"2024-02-29T19:30:00.123456Z", 1709235000123},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(parse_iso8601(c.text), std::optional<UnixMs>(c.expected)) << c.text;
  }
  EXPECT_EQ(format_iso8601(1709235000123), "2024-02-29T19:30:00.123Z");
  // One millisecond before 1970 must survive the round trip; division that rounds toward zero
  // would land on the wrong second.
  EXPECT_EQ(parse_iso8601(format_iso8601(-1)), std::optional<UnixMs>(-1));
}

TEST(Iso8601, RefusesAmbiguousOrImpossibleTimes) {
  // No zone, 29 February in a common year, month 13, a space for the "T", hour 24, a dot without
  // digits and trailing text are among the refused forms.
  for (const char *bad : {"2024-02-29T19:30:00", "2023-02-29T10:00:00Z", "2024-13-01T00:00:00Z",
                          "2024-01-01 10:00:00Z", "2024-01-01T24:00:00Z", "yesterday", "",
                          "2024-01-01T10:00:00.Z", "2024-01-01T10:00:00Zjunk"}) {
    EXPECT_FALSE(parse_iso8601(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vxgo::service
