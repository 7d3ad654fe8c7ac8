// Face enrolment state per user, and the verdict a face check-in gets from it.

#include "crypto.h"
#include "service_fixture.h"

namespace vxgo::service::testing {
namespace {

constexpr const char *kStatus = "/api/v1/attendance/face/status";
constexpr const char *kEnroll = "/api/v1/attendance/face/enroll";
constexpr const char *kEnrollment = "/api/v1/attendance/face/enrollment";

// Valid base64 around bytes that are no real image. The enrolment test expects 201 for it, so
// acceptance rests on the encoding and not on a decodable picture. The space after the last escape
// matters: a hex digit there would be read as part of the escape.
const std::string kPhoto = base64_encode("\xff\xd8\xff\xe0 not really a jpeg");

class FaceApi : public ServiceFixture {};

// Three demo users cover the three states a fresh service starts with: luis approved, sofia
// pending, ana without an enrolment.
TEST_F(FaceApi, StatusIsKeptPerUser) {
  const Reply luis = get(kStatus, login("luis"));
  // A fatal check, because a reply that is not JSON leaves body null, and indexing a const null by
  // key throws.
  ASSERT_EQ(luis.status, 200) << luis.raw;
  EXPECT_EQ(luis.body["data"]["enrolled"], true);
  EXPECT_EQ(luis.body["data"]["validation_status"], "approved");
  EXPECT_TRUE(luis.body["data"]["model"].is_string());
  EXPECT_TRUE(luis.body["data"]["consent_at"].is_string());
  EXPECT_EQ(get(kStatus, login("sofia")).body["data"]["validation_status"], "pending");

  const Reply ana = get(kStatus, login("ana"));
  EXPECT_EQ(ana.body["data"]["enrolled"], false);
  // The fields must be present and null, not absent: operator[] on a const json requires the key
  // to exist.
  EXPECT_TRUE(ana.body["data"]["model"].is_null());
  EXPECT_TRUE(ana.body["data"]["consent_at"].is_null());
}

// Runs the whole cycle as ana, who starts unenrolled, with one token throughout, so every state
// change seen here comes from these calls.
TEST_F(FaceApi, EnrolThenDelete) {
  const std::string token = login("ana");
  const Reply enrolled = post(kEnroll,
                              {{"consent", true},
                               {"consent_at", "2030-05-01T10:00:00.000Z"},
                               {"photos_base64", {kPhoto, kPhoto}}},
                              token);
  ASSERT_EQ(enrolled.status, 201) << enrolled.raw;
  Reply status = get(kStatus, token);
  EXPECT_EQ(status.body["data"]["enrolled"], true);
  // The consent time comes back exactly as it was sent, milliseconds included.
  EXPECT_EQ(status.body["data"]["consent_at"], "2030-05-01T10:00:00.000Z");
  // Luis's enrolment is his own.
  EXPECT_NE(get(kStatus, login("luis")).body["data"]["consent_at"], "2030-05-01T10:00:00.000Z");

  ASSERT_EQ(del(kEnrollment, token).status, 200);
  EXPECT_EQ(get(kStatus, token).body["data"]["enrolled"], false);
  // Deleting again leaves the same state.
  EXPECT_EQ(del(kEnrollment, token).status, 200);
}

TEST_F(FaceApi, EnrolmentNeedsConsentAndPhotos) {
  const std::string token = login("ana");
  const json good = {{"consent", true},
                     {"consent_at", "2030-05-01T10:00:00.000Z"},
                     {"photos_base64", {kPhoto}}};
  // One altered request body with the status it must get; name labels a failed check.
  struct Case {
    const char *name;
    json body;
    int status;
  };
  // Copies the good body and replaces one field, so a refusal can only be due to that field.
  const auto with = [&](const char *key, json value) {
    json b = good;
    b[key] = std::move(value);
    return b;
  };
  json without_photos = good;
  without_photos.erase("photos_base64");
  // A well-formed request whose consent is false gets 422; a missing field, wrong type or
  // unreadable value gets 400. One-element braces such as {1} build a JSON array, so those cases
  // test the element and not the list.
  const Case cases[] = {
      {"consent refused", with("consent", false), 422},
      {"consent as text", with("consent", "true"), 400},
      {"no photos", with("photos_base64", json::array()), 400},
      {"photos missing", without_photos, 400},
      {"photo not base64", with("photos_base64", {"not base64!"}), 400},
      {"photo a number", with("photos_base64", {1}), 400},
      {"bad consent time", with("consent_at", "ayer"), 400},
  };
  for (const auto &c : cases) {
    const Reply r = post(kEnroll, c.body, token);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.body["message"].is_string()) << c.name;
  }
  // Checked once after all the refusals: none of them may have left an enrolment behind.
  EXPECT_EQ(get(kStatus, token).body["data"]["enrolled"], false);
}

TEST_F(FaceApi, FaceCheckInVerdictFollowsEnrolmentAndLiveness) {
  // Uses EXPECT because a fatal ASSERT cannot be used in a lambda that returns a value. A check-in
  // gets 201 whatever the face verdict is; only the returned record tells them apart.
  const auto face_check_in = [&](const std::string &token, bool liveness) {
    json body = check_in_body("15", {{4.57, -74.12}});
    body["selfie_base64"] = kPhoto;
    body["liveness_passed"] = liveness;
    const Reply r = post("/api/v1/attendance/records/check-in", body, token);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body["data"];
  };
  // Luis is enrolled and approved.
  const std::string luis = login("luis");
  // Failed liveness still yields a score, but an approved enrolment does not make up for it.
  const json no_liveness = face_check_in(luis, false);
  EXPECT_EQ(no_liveness["face_verified"], false);
  EXPECT_TRUE(no_liveness["face_match_score"].is_number());
  // Closes the first record before the same user checks in again. The check-out is stamped 1000 ms
  // ahead of the test clock, and the clock then moves on by that same second, so the next check-in
  // does not start before this check-out.
  ASSERT_EQ(post("/api/v1/attendance/records/check-out",
                 {{"record_id", no_liveness["id"]}, {"check_out_at", format_iso8601(clock_.ms + 1000)}},
                 luis)
                .status,
            200);
  clock_.advance_seconds(1);
  const json verified = face_check_in(luis, true);
  EXPECT_EQ(verified["face_verified"], true);
  // Same user and same selfie, so liveness alone must account for the higher score.
  EXPECT_GT(verified["face_match_score"].get<double>(), no_liveness["face_match_score"].get<double>());

  // Ana is not enrolled, Sofía's enrolment awaits review.
  const json not_enrolled = face_check_in(login("ana"), true);
  EXPECT_EQ(not_enrolled["face_verified"], false);
  // Without an enrolment the score is left out altogether, not set to null or 0, hence contains().
  EXPECT_FALSE(not_enrolled.contains("face_match_score"));
  EXPECT_EQ(face_check_in(login("sofia"), true)["face_verified"], false);
}

}  // namespace
}  // namespace vxgo::service::testing
