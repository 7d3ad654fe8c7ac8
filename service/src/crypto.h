#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vxgo::service {

// Bytes from the OpenSSL generator; throws std::runtime_error if it fails.
std::string random_bytes(std::size_t count);
std::string to_hex(std::string_view bytes);

std::string base64_encode(std::string_view bytes);
// Standard alphabet with padding; nothing when the text is not Base64.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64url_encode(std::string_view bytes);  // no padding
std::optional<std::string> base64url_decode(std::string_view text);

std::string hmac_sha256(std::string_view key, std::string_view message);  // 32 raw bytes
bool constant_time_equal(std::string_view a, std::string_view b);

// Stored as "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>" so the cost can
// be raised later without invalidating existing hashes.
std::string hash_password(std::string_view password, int iterations);
bool verify_password(std::string_view password, std::string_view stored);

// The QR host's rotating code: HMAC-SHA-256 keyed with the secret's bytes over
// the decimal number of the 10-second step, as 64 lowercase hex digits.
std::int64_t rotating_step(std::int64_t unix_ms);
std::string rotating_code_for_step(std::string_view secret, std::int64_t step);

// HS256 JSON Web Tokens (RFC 7519).
std::string jwt_sign(const nlohmann::ordered_json &claims, std::string_view secret);

enum class JwtProblem { None, Malformed, WrongAlgorithm, BadSignature, Expired };
struct JwtCheck {
  JwtProblem problem = JwtProblem::Malformed;
  std::string claims_json;  // the payload text, when problem is None
};
// Accepts only HS256 with a valid signature and an "exp" after now_s.
JwtCheck jwt_verify(std::string_view token, std::string_view secret, std::int64_t now_s);

}  // namespace vxgo::service
