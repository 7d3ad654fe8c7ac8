// Check-in, check-out and history: the rules behind 201, 200, 409 and 422,
// idempotency by client id, QR codes, and what history returns.

#include "service_fixture.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace vxgo::service::testing {
namespace {

constexpr const char *kCheckIn = "/api/v1/attendance/records/check-in";
constexpr const char *kCheckOut = "/api/v1/attendance/records/check-out";
constexpr const char *kMine = "/api/v1/attendance/records/mine";

const std::pair<double, double> kInBodega{4.6001, -74.0801};
const std::pair<double, double> kFarFromBodega{4.70, -74.08};

class AttendanceApi : public ServiceFixture {
 protected:
  std::string token_;
  void SetUp() override {
    ServiceFixture::SetUp();
    token_ = login("ana");
  }
  Reply check_out(const json &record_id, UnixMs at) {
    return post(kCheckOut, {{"record_id", record_id}, {"check_out_at", format_iso8601(at)}}, token_);
  }
};

TEST_F(AttendanceApi, GpsCheckInInsideTheGeofenceIsStored) {
  json body = check_in_body("7", kInBodega);
  body["check_in_point_id"] = "101";
  const Reply r = post(kCheckIn, body, token_);
  ASSERT_EQ(r.status, 201) << r.raw;
  const json &rec = r.body["data"];
  EXPECT_TRUE(rec["id"].is_number_integer());
  EXPECT_EQ(rec["client_id"], body["client_id"]);
  EXPECT_EQ(rec["site_id"], 7);
  EXPECT_EQ(rec["check_in_point_id"], "101");
  EXPECT_EQ(rec["user_id"], 101);
  EXPECT_EQ(rec["tenant_id"], 1);
  EXPECT_EQ(rec["check_in_method"], "gps");
  EXPECT_EQ(rec["check_in_at"], body["check_in_at"]);
  EXPECT_TRUE(rec["check_out_at"].is_null());
  EXPECT_EQ(rec["check_in_location"], json({{"lat", 4.6001}, {"lon", -74.0801}}));
  EXPECT_EQ(rec["status"], "open");
}

TEST_F(AttendanceApi, GpsCheckInOutsideOrWithoutPositionIsRefused) {
  struct Case {
    const char *name;
    json body;
    const char *code;
  };
  const Case cases[] = {
      {"outside the circle", check_in_body("7", kFarFromBodega), "ERR_OUTSIDE_GEOFENCE"},
      {"inside the polygon's hole", check_in_body("obra-norte", {{4.6967, -74.0441}}),
       "ERR_OUTSIDE_GEOFENCE"},
      {"no position", check_in_body("12", std::nullopt), "ERR_LOCATION_REQUIRED"},
  };
  for (const auto &c : cases) {
    const Reply r = post(kCheckIn, c.body, token_);
    EXPECT_EQ(r.status, 422) << c.name;
    EXPECT_EQ(r.body["code"], c.code) << c.name;
    EXPECT_TRUE(r.body["message"].is_string()) << c.name;
  }
  EXPECT_EQ(post(kCheckIn, check_in_body("7", kFarFromBodega), token_).body["message"],
            "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un "
            "error, contacta a tu supervisor.");
  // Nothing was stored: a check-in inside still works.
  EXPECT_EQ(post(kCheckIn, check_in_body("7", kInBodega), token_).status, 201);
}

TEST_F(AttendanceApi, SiteWithoutGeofenceTakesAnyOrNoPosition) {
  EXPECT_EQ(post(kCheckIn, check_in_body("15", std::nullopt), token_).status, 201);
}

TEST_F(AttendanceApi, SecondOpenCheckInGets409UntilCheckOut) {
  const Reply first = post(kCheckIn, check_in_body("7", kInBodega), token_);
  ASSERT_EQ(first.status, 201);
  // Another site does not help: one open stay per worker.
  const Reply second = post(kCheckIn, check_in_body("15", std::nullopt), token_);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["message"], "Tienes una entrada abierta. Haz check-out antes de iniciar otra.");

  ASSERT_EQ(check_out(first.body["data"]["id"], clock_.ms + 60000).status, 200);
  clock_.advance_seconds(60);
  EXPECT_EQ(post(kCheckIn, check_in_body("15", std::nullopt), token_).status, 201);
}

TEST_F(AttendanceApi, SameClientIdReturnsTheSameRecord) {
  const json body = check_in_body("7", kInBodega);
  const Reply first = post(kCheckIn, body, token_);
  ASSERT_EQ(first.status, 201);
  const Reply again = post(kCheckIn, body, token_);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["data"], first.body["data"]);

  // Still the same after the stay was closed: a late replay creates nothing.
  ASSERT_EQ(check_out(first.body["data"]["id"], clock_.ms + 1000).status, 200);
  const Reply late = post(kCheckIn, body, token_);
  EXPECT_EQ(late.status, 200);
  EXPECT_EQ(late.body["data"]["id"], first.body["data"]["id"]);
  EXPECT_EQ(late.body["data"]["status"], "closed");
  EXPECT_EQ(control_get("/records?client_id=" + body["client_id"].get<std::string>()).body["count"], 1);
}

TEST_F(AttendanceApi, ConcurrentCopiesOfOneCheckInMakeOneRecord) {
  const json body = check_in_body("7", kInBodega);
  std::vector<int> statuses(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = post(kCheckIn, body, token_).status; });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 7);
  EXPECT_EQ(control_get("/records?client_id=" + body["client_id"].get<std::string>()).body["count"], 1);
}

TEST_F(AttendanceApi, QrCheckInAcceptsCurrentAndPreviousCodeOnly) {
  const auto qr = [&](const std::string &token) {
    json body = check_in_body("7", std::nullopt, "qr_code");
    body["check_in_point_id"] = "p-7-muelle";
    body["qr_token"] = token;
    return post(kCheckIn, body, token_);
  };
  // Stand in the middle of a step so that "previous" is unambiguous.
  clock_.ms = (clock_.ms / 10000) * 10000 + 5000;
  const UnixMs now = clock_.ms;

  for (UnixMs stale : {now - 20000, now + 10000}) {
    const Reply r = qr(qr_code_at(stale));
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body["code"], "ERR_QR_TOKEN_INVALID");
    EXPECT_TRUE(r.body["message"].is_string());
  }
  EXPECT_EQ(qr(std::string(64, 'a')).status, 422);
  EXPECT_EQ(qr(qr_code_at(now).substr(0, 63) + "X").status, 422);

  const Reply previous = qr(qr_code_at(now - 10000));
  ASSERT_EQ(previous.status, 201) << previous.raw;
  EXPECT_EQ(previous.body["data"]["check_in_method"], "qr_code");
  EXPECT_EQ(previous.body["data"]["check_in_point_id"], "p-7-muelle");
  ASSERT_EQ(check_out(previous.body["data"]["id"], now + 1000).status, 200);

  clock_.advance_seconds(1);  // still the same step
  EXPECT_EQ(qr(qr_code_at(now)).status, 201);
}

TEST_F(AttendanceApi, QrCheckInChecksThePoint) {
  json body = check_in_body("7", std::nullopt, "qr_code");
  body["qr_token"] = qr_code_at(clock_.ms);
  body["check_in_point_id"] = "201";  // belongs to another site
  Reply r = post(kCheckIn, body, token_);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body["code"], "ERR_POINT_NOT_IN_SITE");
  body["check_in_point_id"] = "9999";
  EXPECT_EQ(post(kCheckIn, body, token_).status, 404);
  body.erase("check_in_point_id");
  EXPECT_EQ(post(kCheckIn, body, token_).status, 400);
}

// A QR check-in queued offline arrives minutes or hours after the scan: the
// code must match the moment the device recorded, not the moment it arrives.
TEST_F(AttendanceApi, QrCheckInIsJudgedByItsOwnMoment) {
  clock_.ms = (clock_.ms / 10000) * 10000 + 5000;
  const UnixMs scanned = clock_.ms;
  const auto qr_at = [&](UnixMs moment, const std::string &code) {
    json body = check_in_body("7", std::nullopt, "qr_code");
    body["check_in_point_id"] = "p-7-muelle";
    body["check_in_at"] = format_iso8601(moment);
    body["qr_token"] = code;
    return body;
  };
  const json queued = qr_at(scanned, qr_code_at(scanned));
  clock_.advance_seconds(5 * 60);

  // Another moment's code, or a code of the scan sent as of now, proves nothing.
  for (const json &body : {qr_at(scanned, qr_code_at(scanned - 60000)),
                           qr_at(scanned, qr_code_at(scanned + 10000)),
                           qr_at(clock_.ms, qr_code_at(scanned))}) {
    const Reply r = post(kCheckIn, body, token_);
    EXPECT_EQ(r.status, 422) << body.dump();
    EXPECT_EQ(r.body["code"], "ERR_QR_TOKEN_INVALID");
  }

  const Reply replayed = post(kCheckIn, queued, token_);
  ASSERT_EQ(replayed.status, 201) << replayed.raw;
  EXPECT_EQ(replayed.body["data"]["check_in_at"], format_iso8601(scanned));
  EXPECT_EQ(replayed.body["data"]["received_at"], format_iso8601(clock_.ms));
  // Accepted, but whoever reads the record sees that it came in late.
  EXPECT_EQ(replayed.body["data"]["received_late"], true);
  const Reply again = post(kCheckIn, queued, token_);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["data"]["id"], replayed.body["data"]["id"]);
  EXPECT_EQ(control_get("/records?client_id=" + queued["client_id"].get<std::string>()).body["count"], 1);

  // Its code is refused once the moment itself is too old.
  ASSERT_EQ(check_out(replayed.body["data"]["id"], clock_.ms).status, 200);
  const UnixMs long_ago = clock_.ms - 32LL * 24 * 3600 * 1000;
  const Reply old = post(kCheckIn, qr_at(long_ago, qr_code_at(long_ago)), token_);
  EXPECT_EQ(old.status, 422);
  EXPECT_EQ(old.body["code"], "ERR_TIME_OUT_OF_RANGE");
  // What was accepted stays accepted: a late copy still gets its record.
  clock_.advance_seconds(32 * 24 * 3600);
  token_ = login("ana");
  const Reply late_copy = post(kCheckIn, queued, token_);
  ASSERT_EQ(late_copy.status, 200) << late_copy.raw;
  EXPECT_EQ(late_copy.body["data"]["id"], replayed.body["data"]["id"]);
}

// The device's clock decides the recorded hours: accepted from 31 days (a
// pay period offline at a remote site) behind the service's clock to 2
// minutes ahead of it, and the service keeps its own moment of receipt.
TEST_F(AttendanceApi, CheckInAndCheckOutMomentsMustLieInTheWindow) {
  constexpr UnixMs kMinute = 60 * 1000, kHour = 60 * kMinute, kDay = 24 * kHour;
  struct Case {
    const char *name;
    UnixMs offset;  // from the service clock
    bool accepted;
  };
  const Case cases[] = {
      {"now", 0, true},
      {"2 min ahead", 2 * kMinute, true},
      {"just over 2 min ahead", 2 * kMinute + 1, false},
      {"a day ahead", kDay, false},
      {"31 days behind", -31 * kDay, true},
      {"just over 31 days behind", -31 * kDay - 1, false},
      {"32 days behind", -32 * kDay, false},
  };
  for (const auto &c : cases) {
    json body = check_in_body("15", std::nullopt);
    body["check_in_at"] = format_iso8601(clock_.ms + c.offset);
    const Reply in = post(kCheckIn, body, token_);
    if (!c.accepted) {
      EXPECT_EQ(in.status, 422) << c.name;
      EXPECT_EQ(in.body["code"], "ERR_TIME_OUT_OF_RANGE") << c.name;
      EXPECT_NE(in.body["message"].get<std::string>().find("31 días"), std::string::npos) << c.name;
      continue;
    }
    ASSERT_EQ(in.status, 201) << c.name << ": " << in.raw;
    const json &record = in.body["data"];
    EXPECT_EQ(record["received_at"], format_iso8601(clock_.ms)) << c.name;
    EXPECT_TRUE(record["check_out_received_at"].is_null()) << c.name;
    // A minute-long stay, so that the stays of the cases share no time.
    const UnixMs out_at = std::min(clock_.ms + c.offset + kMinute, clock_.ms + 2 * kMinute);
    const Reply out = check_out(record["id"], out_at);
    ASSERT_EQ(out.status, 200) << c.name << ": " << out.raw;
    EXPECT_EQ(out.body["data"]["check_out_received_at"], format_iso8601(clock_.ms)) << c.name;
  }

  // A check-out is bound the same way; a repeated one still answers what stands.
  clock_.advance_seconds(3600);
  const UnixMs checked_in = clock_.ms;
  const Reply in = post(kCheckIn, check_in_body("15", std::nullopt), token_);
  ASSERT_EQ(in.status, 201);
  const json id = in.body["data"]["id"];
  Reply r = check_out(id, clock_.ms + 3 * kMinute);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body["code"], "ERR_TIME_OUT_OF_RANGE");
  clock_.advance_seconds(32 * 24 * 3600);
  token_ = login("ana");
  r = check_out(id, checked_in + 5 * kHour);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body["code"], "ERR_TIME_OUT_OF_RANGE");
  const Reply closed = check_out(id, clock_.ms);
  ASSERT_EQ(closed.status, 200) << closed.raw;
  clock_.advance_seconds(4 * 24 * 3600);
  token_ = login("ana");
  const Reply late = check_out(id, clock_.ms - 33 * kDay);
  ASSERT_EQ(late.status, 200) << late.raw;
  EXPECT_EQ(late.body["data"]["check_out_at"], closed.body["data"]["check_out_at"]);
}

// The same hours must not be recorded twice. Against a stay recorded from
// 10:00 to 12:00 ten days ago (before the demo history), each case checks
// in and out; what it recorded is voided before the next one.
TEST_F(AttendanceApi, StaysOfAWorkerMustNotShareTime) {
  constexpr UnixMs kMinute = 60 * 1000, kHour = 60 * kMinute, kDay = 24 * kHour;
  const UnixMs day = clock_.ms - clock_.ms % kDay - 10 * kDay;
  const auto at = [&](double hour) { return day + static_cast<UnixMs>(hour * kHour); };
  const auto stay_body = [&](double hour) {
    json body = check_in_body("15", std::nullopt);
    body["check_in_at"] = format_iso8601(at(hour));
    return body;
  };
  const json recorded_body = stay_body(10);
  Reply recorded = post(kCheckIn, recorded_body, token_);
  ASSERT_EQ(recorded.status, 201) << recorded.raw;
  ASSERT_EQ(check_out(recorded.body["data"]["id"], at(12)).status, 200);

  enum Refused { kNone, kAtCheckIn, kAtCheckOut };
  struct Case {
    const char *name;
    double in, out;
    Refused refused;
  };
  const Case cases[] = {
      {"before, sent after it", 8, 9, kNone},
      {"ending as it begins", 9, 10, kNone},
      {"running into it", 9, 11, kAtCheckOut},
      {"around it", 9, 13, kAtCheckOut},
      {"beginning with it", 10, 11, kAtCheckIn},
      {"inside it", 10.5, 11, kAtCheckIn},
      {"running out of it", 11, 13, kAtCheckIn},
      {"beginning as it ends", 12, 13, kNone},
      {"after it", 13, 14, kNone},
  };
  const auto expect_overlap = [](Reply r, const char *name) {
    EXPECT_EQ(r.status, 422) << name << ": " << r.raw;
    EXPECT_EQ(r.body["code"], "ERR_STAY_OVERLAP") << name;
    EXPECT_EQ(r.body["message"], "Estas horas se superponen con otra entrada registrada") << name;
  };
  for (const auto &c : cases) {
    Reply in = post(kCheckIn, stay_body(c.in), token_);
    if (c.refused == kAtCheckIn) {
      expect_overlap(in, c.name);
      continue;
    }
    ASSERT_EQ(in.status, 201) << c.name << ": " << in.raw;
    const json id = in.body["data"]["id"];
    Reply out = check_out(id, at(c.out));
    if (c.refused == kAtCheckOut) {
      expect_overlap(out, c.name);
      EXPECT_EQ(control_get("/records?client_id=" + in.body["data"]["client_id"].get<std::string>())
                    .body["data"][0]["status"],
                "open")
          << c.name << ": the refused check-out changed nothing";
    } else {
      EXPECT_EQ(out.status, 200) << c.name << ": " << out.raw;
    }
    ASSERT_EQ(control_post("/records/" + std::to_string(id.get<std::int64_t>()) + "/void").status, 200);
  }

  // Copies of what was accepted are answered before any rule.
  Reply replay = post(kCheckIn, recorded_body, token_);
  EXPECT_EQ(replay.status, 200) << replay.raw;
  EXPECT_EQ(replay.body["data"]["id"], recorded.body["data"]["id"]);
  EXPECT_EQ(check_out(recorded.body["data"]["id"], at(12)).status, 200);

  // An open stay still answers 409, whatever the moment of the second one.
  Reply open = post(kCheckIn, stay_body(15), token_);
  ASSERT_EQ(open.status, 201);
  Reply second = post(kCheckIn, stay_body(16), token_);
  EXPECT_EQ(second.status, 409) << second.raw;
  EXPECT_EQ(second.body["code"], "ERR_OPEN_RECORD");
  ASSERT_EQ(check_out(open.body["data"]["id"], at(17)).status, 200);

  // Another worker's stays and voided ones are no obstacle.
  EXPECT_EQ(post(kCheckIn, stay_body(10.5), login("luis")).status, 201);
  ASSERT_EQ(control_post("/records/" +
                         std::to_string(recorded.body["data"]["id"].get<std::int64_t>()) + "/void")
                .status,
            200);
  EXPECT_EQ(post(kCheckIn, stay_body(10.5), token_).status, 201);
}

// A check-in received more than two minutes after its own moment is marked
// late, in every answer that carries the record; earlier ones are not.
TEST_F(AttendanceApi, CheckInsReceivedMoreThanTwoMinutesLateAreMarked) {
  constexpr UnixMs kMinute = 60 * 1000;
  const std::pair<UnixMs, bool> cases[] = {
      {-2 * kMinute - 1, true}, {-2 * kMinute, false}, {0, false}, {2 * kMinute, false}};
  for (const auto &[offset, late] : cases) {
    SCOPED_TRACE(offset);
    json body = check_in_body("15", std::nullopt);
    body["check_in_at"] = format_iso8601(clock_.ms + offset);
    Reply in = post(kCheckIn, body, token_);
    ASSERT_EQ(in.status, 201) << in.raw;
    EXPECT_EQ(in.body["data"]["received_late"], late);
    const json id = in.body["data"]["id"];
    EXPECT_EQ(post(kCheckIn, body, token_).body["data"]["received_late"], late) << "replay";

    // The check-out does not change it, however late it comes.
    clock_.advance_seconds(3600);
    Reply out = check_out(id, clock_.ms - 10 * kMinute);
    ASSERT_EQ(out.status, 200) << out.raw;
    EXPECT_EQ(out.body["data"]["received_late"], late);
    Reply mine = get(std::string(kMine) + "?limit=1", token_);
    ASSERT_EQ(mine.body["data"][0]["id"], id);
    EXPECT_EQ(mine.body["data"][0]["received_late"], late);
    EXPECT_EQ(control_get("/records?client_id=" + body["client_id"].get<std::string>())
                  .body["data"][0]["received_late"],
              late);
    clock_.advance_seconds(60);
  }
}

TEST_F(AttendanceApi, CheckOutIsIdempotentAndChecked) {
  const Reply in = post(kCheckIn, check_in_body("7", kInBodega), token_);
  ASSERT_EQ(in.status, 201);
  const json id = in.body["data"]["id"];
  const std::string id_text = std::to_string(id.get<std::int64_t>());

  const Reply before = check_out(id, clock_.ms - 1000);
  EXPECT_EQ(before.status, 422);
  EXPECT_TRUE(before.body["message"].is_string());

  // The client sends the service's id as text.
  clock_.advance_seconds(3600);
  const Reply out = check_out(id_text, clock_.ms);
  ASSERT_EQ(out.status, 200) << out.raw;
  EXPECT_EQ(out.body["data"]["status"], "closed");
  EXPECT_EQ(out.body["data"]["check_out_at"], format_iso8601(clock_.ms));

  // Sent again (a replay with a later moment): the first check-out stands.
  const Reply again = check_out(id, clock_.ms + 60000);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["data"]["check_out_at"], out.body["data"]["check_out_at"]);

  for (const json &unknown : {json("999999"), json("abc"), json(-1)}) {
    const Reply r = check_out(unknown, clock_.ms);
    EXPECT_EQ(r.status, 404) << unknown.dump();
    EXPECT_TRUE(r.body["message"].is_string());
  }
}

TEST_F(AttendanceApi, OthersRecordsAndVoidedRecordsCannotBeCheckedOut) {
  const std::string luis = login("luis");
  const Reply his = post(kCheckIn, check_in_body("15", std::nullopt), luis);
  ASSERT_EQ(his.status, 201);
  EXPECT_EQ(check_out(his.body["data"]["id"], clock_.ms + 1000).status, 404);

  const Reply mine = post(kCheckIn, check_in_body("15", std::nullopt), token_);
  ASSERT_EQ(mine.status, 201);
  const auto id = mine.body["data"]["id"].get<std::int64_t>();
  ASSERT_EQ(control_post("/records/" + std::to_string(id) + "/void").status, 200);
  const Reply voided = check_out(id, clock_.ms + 1000);
  EXPECT_EQ(voided.status, 422);
  EXPECT_EQ(voided.body["code"], "ERR_RECORD_VOIDED");
  // A voided stay is not open: the worker may check in again.
  EXPECT_EQ(post(kCheckIn, check_in_body("15", std::nullopt), token_).status, 201);
}

TEST_F(AttendanceApi, HistoryIsNewestFirstWithinRangeAndLimit) {
  const Reply all = get(kMine, token_);
  ASSERT_EQ(all.status, 200) << all.raw;
  const json &records = all.body["data"];
  ASSERT_EQ(records.size(), 5u);
  bool voided = false, qr = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["user_id"], 101);
    if (i > 0) {
      EXPECT_GE(records[i - 1]["check_in_at"], records[i]["check_in_at"]);
    }
    voided = voided || records[i]["status"] == "voided";
    qr = qr || records[i]["check_in_method"] == "qr_code";
  }
  EXPECT_TRUE(voided);
  EXPECT_TRUE(qr);
  // The demo history arrived as it happened, but for one QR stay that came
  // in with its check-out.
  const auto late = std::count_if(records.begin(), records.end(),
                                  [](const json &r) { return r.value("received_late", false); });
  EXPECT_EQ(late, 1);

  // The range is inclusive and reads the check-in moment.
  const std::string newest = records[0]["check_in_at"];
  const std::string second = records[1]["check_in_at"];
  const Reply ranged = get(std::string(kMine) + "?from=" + second + "&to=" + newest + "&limit=200", token_);
  ASSERT_EQ(ranged.status, 200);
  EXPECT_EQ(ranged.body["data"].size(), 2u);

  // An unencoded "+hh:mm" zone reaches the service as a space.
  const Reply offset = get(std::string(kMine) + "?from=2000-01-01T00:00:00+01:00", token_);
  EXPECT_EQ(offset.status, 200) << offset.raw;
  EXPECT_EQ(offset.body["data"].size(), 5u);

  const Reply limited = get(std::string(kMine) + "?limit=1", token_);
  ASSERT_EQ(limited.body["data"].size(), 1u);
  EXPECT_EQ(limited.body["data"][0]["check_in_at"], newest);

  // Other people's records never show.
  EXPECT_EQ(get(kMine, login("marta")).body["data"].size(), 1u);
}

TEST_F(AttendanceApi, HistoryRefusesBadQueries) {
  for (const char *query : {"?from=ayer", "?to=2024-01-01T00:00:00", "?limit=0", "?limit=1001",
                            "?limit=x", "?from=2024-02-01T00:00:00Z&to=2024-01-01T00:00:00Z"}) {
    const Reply r = get(std::string(kMine) + query, token_);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_TRUE(r.body["message"].is_string()) << query;
  }
}

}  // namespace
}  // namespace vxgo::service::testing
