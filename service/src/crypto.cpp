/*
 * Wraps OpenSSL's primitives in functions that take and return byte strings, then builds password
 * hashes, rotating codes and HS256 tokens on top of them. Hashing and checking a password share
 * one '$'-separated text form, so the check reads salt and cost back from what was stored. Signing
 * and verifying a token both run the HMAC over the encoded header and payload, joined by a dot.
 * Malformed text comes back as nullopt, false or a JwtProblem, while a failing generator, HMAC or
 * PBKDF2 throws. Apart from the token header, encoded once, no state outlives a call.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vxgo::service {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A count of 0 skips the generator and gives an empty string. RAND_bytes can fail with 0 or -1,
  // so only 1 counts as success.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random number generator failed");
  }
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The loop variable must be unsigned: with a signed char, a byte such as 0xAF would be negative
  // and index before kDigits. As written it gives "af".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xf]);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for every started group of three bytes: 1 byte gives 4, 4 bytes give 8, none
  // gives 0. EVP_EncodeBlock also writes a NUL after its output, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                reinterpret_cast<const unsigned char *>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // EVP_DecodeUpdate takes an int length; nobody may send us 2 GiB anyway.
  if (text.size() > 0x3fffffff) return std::nullopt;
  // EVP_Decode* skips line breaks, which MIME Base64 may contain, but takes
  // any other stray character, or a missing pad, as an error.
  std::size_t significant = 0;
  for (char c : text) significant += (c != '\n' && c != '\r');
  if (significant % 4 != 0) return std::nullopt;
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                     &EVP_ENCODE_CTX_free);
  if (!ctx) throw std::runtime_error("EVP_ENCODE_CTX_new failed");
  EVP_DecodeInit(ctx.get());
  // An upper bound, trimmed at the end: 8 characters get 9 bytes here, though they decode to 6 at
  // most.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  int written = 0;
  // Only a negative result is an error; 0 means that the end of the data, such as padding, was
  // reached.
  if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                       reinterpret_cast<const unsigned char *>(text.data()),
                       static_cast<int>(text.size())) < 0) {
    return std::nullopt;
  }
  int tail = 0;
  if (EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                      &tail) < 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string s = base64_encode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char &c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return s;
}

// Maps the URL alphabet back to the standard one, restores the padding and leaves the decoding to
// base64_decode. Standard-only characters, padding and line breaks are refused first, because
// base64_decode would accept them.
std::optional<std::string> base64url_decode(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 3);
  for (char c : text) {
    if (c == '-') s.push_back('+');
    else if (c == '_') s.push_back('/');
    else if (c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r') return std::nullopt;
    else s.push_back(c);
  }
  // One character left over holds 6 bits, too few for a byte, so no padding can complete it. Two
  // left over get "==", three get "=".
  if (s.size() % 4 == 1) return std::nullopt;
  while (s.size() % 4 != 0) s.push_back('=');
  return base64_decode(s);
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char *>(message.data()), message.size(), digest,
           &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char *>(digest), length);
}

// The sizes must match before CRYPTO_memcmp runs, since it reads the same count from both sides.
// Its running time does not depend on where the contents differ.
bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

constexpr std::string_view kHashScheme = "pbkdf2-sha256";
constexpr std::size_t kHashBytes = 32;

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char *>(out.data())) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

// Keeps empty parts, so n separators give n + 1 parts: "a$$b" gives "a", "" and "b", and an empty
// text gives one empty part. Callers rely on this to check the exact count. The views point into
// s, whose text must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::string hash_password(std::string_view password, int iterations) {
  if (iterations < 1) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  const std::string salt = random_bytes(16);
  // Base64 has no '$', so verify_password finds exactly four parts. The fresh salt makes two
  // hashes of one password differ.
  return std::string(kHashScheme) + "$" + std::to_string(iterations) + "$" + base64_encode(salt) +
         "$" + base64_encode(pbkdf2(password, salt, iterations));
}

bool verify_password(std::string_view password, std::string_view stored) {
  const auto parts = split(stored, '$');
  if (parts.size() != 4 || parts[0] != kHashScheme) return false;
  int iterations = 0;
  for (char c : parts[1]) {
    // The limit is tested before each digit is added, so the value stays at or below 100,000,009
    // and cannot overflow an int. An empty field leaves 0, which is refused below.
    if (c < '0' || c > '9' || iterations > 10'000'000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  const auto salt = base64_decode(parts[2]);
  const auto expected = base64_decode(parts[3]);
  if (iterations < 1 || !salt || !expected || expected->size() != kHashBytes) return false;
  return constant_time_equal(pbkdf2(password, *salt, iterations), *expected);
}

std::int64_t rotating_step(std::int64_t unix_ms) {
  // Whole seconds rounded down, then whole 10-second steps.
  std::int64_t seconds = unix_ms / 1000;
  // Division truncates toward zero, so negative times need one step down: -1500 ms gives -1,
  // corrected to -2. The step below does the same: -2 / 10 gives 0, corrected to -1. Going
  // forward, 12345 ms is second 12, step 1.
  if (unix_ms < 0 && unix_ms % 1000 != 0) --seconds;
  std::int64_t step = seconds / 10;
  if (seconds < 0 && seconds % 10 != 0) --step;
  return step;
}

std::string rotating_code_for_step(std::string_view secret, std::int64_t step) {
  return to_hex(hmac_sha256(secret, std::to_string(step)));
}

std::string jwt_sign(const nlohmann::ordered_json &claims, std::string_view secret) {
  static const std::string kHeader = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  const std::string signing_input = kHeader + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

JwtCheck jwt_verify(std::string_view token, std::string_view secret, std::int64_t now_s) {
  // Starts as Malformed, so each bare return below reports that.
  JwtCheck result;
  const auto parts = split(token, '.');
  // An empty signature part passes here; with an HS256 header it then fails the comparison by its
  // length, as BadSignature.
  if (parts.size() != 3 || parts[0].empty() || parts[1].empty()) return result;
  const auto header_text = base64url_decode(parts[0]);
  const auto payload_text = base64url_decode(parts[1]);
  const auto signature = base64url_decode(parts[2]);
  if (!header_text || !payload_text || !signature) return result;

  // With exceptions turned off, bad JSON yields a discarded value, which is_object() rejects.
  const auto header = nlohmann::json::parse(*header_text, nullptr, false);
  if (!header.is_object()) return result;
  // Only our own algorithm: "none" or an asymmetric one must never pass.
  const auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    result.problem = JwtProblem::WrongAlgorithm;
    return result;
  }
  // Uses the parts as received, not JSON written out again, since any change in spacing or key
  // order would alter the signature. The payload is parsed only after this check.
  const std::string signing_input =
      std::string(parts[0]) + "." + std::string(parts[1]);
  if (!constant_time_equal(hmac_sha256(secret, signing_input), *signature)) {
    result.problem = JwtProblem::BadSignature;
    return result;
  }
  const auto payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object()) return result;
  const auto exp = payload.find("exp");
  if (exp == payload.end() || !exp->is_number()) return result;
  // A token is already expired in the second it names: exp 1000 fails at now_s 1000 and passes at
  // 999.
  if (exp->get<double>() <= static_cast<double>(now_s)) {
    result.problem = JwtProblem::Expired;
    return result;
  }
  result.problem = JwtProblem::None;
  result.claims_json = *payload_text;
  return result;
}

}  // namespace vxgo::service
