// Fault switches, set at start and through the control listener, as the
// end-to-end tests will drive them.

#include "service_fixture.h"

namespace vxgo::service::testing {
namespace {

constexpr const char *kBrand = "/api/v1/brand?subdomain=brisano";
constexpr const char *kSites = "/api/v1/attendance/sites/mine";

// Adds a shorthand for changing switches while the service runs.
class Faults : public ServiceFixture {
 protected:
  // A PUT changes the switches it names and leaves the others standing, so later calls in a test
  // build on earlier ones. ASSERT ends only this function: after a refused change the test is
  // marked failed but runs on.
  void set(const json &switches) {
    const Reply r = control_put("/faults", switches);
    ASSERT_EQ(r.status, 200) << r.raw;
  }
};

// A path without a star hits that route only, and the query string in kBrand does not stop the
// match. With a trailing star, everything below the prefix fails, as the two attendance paths of
// different depth show.
TEST_F(Faults, StatusForOnePathOrPrefix) {
  set({{"fail_status", 503}, {"fail_path", "/api/v1/brand"}});
  const Reply failed = get(kBrand);
  EXPECT_EQ(failed.status, 503);
  EXPECT_TRUE(failed.body["message"].is_string());
  EXPECT_EQ(get("/assets/logos/brisano.png").status, 200);

  const std::string token = login("ana");
  set({{"fail_status", 500}, {"fail_path", "/api/v1/attendance/*"}});
  EXPECT_EQ(get(kSites, token).status, 500);
  EXPECT_EQ(get("/api/v1/attendance/sites/7/check-in-points", token).status, 500);
  EXPECT_EQ(get(kBrand).status, 200);

  set({{"fail_share", 0.0}});
  // The status and path set before still stand; a share of 0 is enough to let requests through.
  EXPECT_EQ(get(kSites, token).status, 200);
}

// With no fail_path given, the share applies to the brand lookup as well.
TEST_F(Faults, ShareFailsSomeRequestsNotAll) {
  set({{"fail_status", 429}, {"fail_share", 0.5}});
  int failed = 0, passed = 0;
  for (int i = 0; i < 100; ++i) {
    const int status = get(kBrand).status;
    failed += status == 429;
    passed += status == 200;
  }
  // Any third outcome, such as status 0 for a lost connection, is counted in neither and makes the
  // sum fall short of 100.
  EXPECT_EQ(failed + passed, 100);
  // Both happen (the chance of either count being 0 is 2^-99).
  EXPECT_GT(failed, 0);
  EXPECT_GT(passed, 0);
}

TEST_F(Faults, DroppedConnectionGivesNoAnswer) {
  set({{"drop_share", 1.0}});
  const Reply r = get(kBrand);
  // Status 0 is the default in Reply, kept when the client got no response at all.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error, httplib::Error::Success);
  // The control listener is not subject to the drop switch, so it can still undo a share of 1.0.
  ASSERT_EQ(control_post("/faults/reset").status, 200);
  EXPECT_EQ(get(kBrand).status, 200);
}

TEST_F(Faults, DropAfterHandlingLosesOnlyTheAnswer) {
  const std::string token = login("ana");
  // Built once and sent twice: check_in_body makes a new client_id on each call, and the replay is
  // recognised only by carrying the same one.
  const json body = check_in_body("15", std::nullopt);
  set({{"drop_share", 1.0}, {"drop_after", true}});
  const Reply lost = post("/api/v1/attendance/records/check-in", body, token);
  EXPECT_EQ(lost.status, 0);
  // The check-in was stored; the replay the client makes later finds it.
  const std::string client_id = body["client_id"];
  EXPECT_EQ(control_get("/records?client_id=" + client_id).body["count"], 1);
  ASSERT_EQ(control_post("/faults/reset").status, 200);
  const Reply replay = post("/api/v1/attendance/records/check-in", body, token);
  // A new check-in answers 201, so 200 tells that the service found the stored record instead of
  // creating another; the count below confirms it.
  EXPECT_EQ(replay.status, 200);
  EXPECT_EQ(replay.body["data"]["client_id"], client_id);
  EXPECT_EQ(control_get("/records?client_id=" + client_id).body["count"], 1);
}

TEST_F(Faults, OfflineRefusesConnectionsWhileControlStillAnswers) {
  // A connection opened before going offline, kept alive like the client's.
  httplib::Client kept = api_client();
  kept.set_keep_alive(true);
  // The client connects on its first request, so this call is what opens the connection to be
  // tested later.
  ASSERT_EQ(kept.Get(kBrand)->status, 200);
  const std::string url = service_->base_url();

  set({{"offline", true}});
  const Reply refused = get(kBrand);
  EXPECT_EQ(refused.status, 0);
  // The failure must come while connecting, unlike a dropped request, which fails after the
  // connection is made.
  EXPECT_EQ(refused.error, httplib::Error::Connection);
  const auto on_old_connection = kept.Get(kBrand);
  // Either outcome will do, a broken connection or an answer other than 200; the first operand
  // keeps the result from being dereferenced when there is none.
  EXPECT_FALSE(on_old_connection && on_old_connection->status == 200);
  EXPECT_EQ(control_get("/faults").body["offline"], true);
  EXPECT_EQ(control_get("/health").body["offline"], true);

  set({{"offline", false}});
  // The port must survive the offline spell, since clients hold on to the address they were given.
  EXPECT_EQ(service_->base_url(), url);
  EXPECT_EQ(get(kBrand).status, 200);
}

TEST_F(Faults, LatencyOutlastsAShortClientTimeout) {
  set({{"latency_ms", 2500}});
  httplib::Client impatient = api_client();
  // Arguments are seconds and microseconds, so this is half a second against a latency of 2.5 s.
  // It replaces the 10 s that api_client sets.
  impatient.set_read_timeout(0, 500 * 1000);
  const auto slow = impatient.Get(kBrand);
  EXPECT_FALSE(slow);
  EXPECT_EQ(slow.error(), httplib::Error::Read);

  // Shorter than the latency was, with room for a loaded machine: once the
  // switch is off, and while it slows another path only.
  impatient.set_read_timeout(2, 0);
  // In the first round latency_ms is still 2500 and only the path spares the brand lookup; the
  // second turns the delay off. A reply within 2 s is proof in both, as a delayed one would take
  // at least 2.5 s.
  for (const json &quick_again : {json{{"latency_path", "/api/v1/attendance/*"}}, json{{"latency_ms", 0}}}) {
    set(quick_again);
    const auto quick = impatient.Get(kBrand);
    ASSERT_TRUE(quick) << httplib::to_string(quick.error()) << quick_again.dump();
    EXPECT_EQ(quick->status, 200);
  }
}

TEST_F(Faults, Force401OnApiButNotOnBrandLookup) {
  // Signs in before the switch is set, because the sign-in route itself answers 401 afterwards.
  const std::string token = login("ana");
  set({{"force_401", true}});
  for (const Reply &r : {get(kSites, token), get("/api/v1/attendance/face/status", token),
                         post("/api/v1/platform-administration/auth/login",
                              {{"username", "ana"}, {"password", kPassword}})}) {
    EXPECT_EQ(r.status, 401) << r.raw;
    EXPECT_TRUE(r.body["message"].is_string());
  }
  EXPECT_EQ(get(kBrand).status, 200);
  set({{"force_401", false}});
  // The token from before works again, so the forced answers did not end the session.
  EXPECT_EQ(get(kSites, token).status, 200);
}

TEST_F(Faults, ControlRefusesBadSwitchesAndForeignHosts) {
  const json before = control_get("/faults").body;
  // Covers a status that is no failure, a share above 1, wrong types, a negative delay, paths
  // without a leading slash, an unknown switch and a body that is not an object.
  for (const json &bad : {json{{"fail_status", 200}}, json{{"fail_share", 2}}, json{{"drop_after", "yes"}},
                          json{{"drop_share", "half"}}, json{{"offline", 1}},
                          json{{"latency_ms", -5}}, json{{"fail_path", "brand"}},
                          json{{"latency_path", "slow"}},
                          json{{"no_such_switch", true}}, json::array()}) {
    const Reply r = control_put("/faults", bad);
    EXPECT_EQ(r.status, 400) << bad.dump();
    EXPECT_TRUE(r.body["message"].is_string()) << bad.dump();
  }
  // Comparing the full state shows that no refused request changed a switch, not even one it did
  // not name.
  EXPECT_EQ(control_get("/faults").body, before);

  httplib::Client c = control_client();
  // This client sends the right token, so the 403 can only come from the Host header.
  const auto rebound = c.Get("/faults", {{"Host", "attacker.example:80"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
}

// A page in a local browser can send simple requests to the control port;
// without the announced token they change and reveal nothing.
TEST_F(Faults, ControlNeedsTheAnnouncedToken) {
  // Built directly, since control_client would add the token to each request by default.
  httplib::Client bare(service_->control_url());
  // The true token plus one character, which a comparison of the leading part alone would let
  // pass.
  const httplib::Headers wrong = {{"X-Control-Token", service_->control_token() + "x"}};
  for (const httplib::Headers &headers : {httplib::Headers{}, wrong}) {
    const auto put = bare.Put("/faults", headers, R"({"offline": true})", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 403);
    for (const char *path : {"/health", "/records", "/requests"}) {
      const auto got = bare.Get(path, headers);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->status, 403) << path;
      // The refusal must not carry the payload along with the 403.
      EXPECT_EQ(got->body.find("\"data\""), std::string::npos) << path;
    }
  }
  // Asks the API itself as well as the switch state, as the refused PUT would have taken it
  // offline.
  EXPECT_EQ(get(kBrand).status, 200) << "still online";
  EXPECT_EQ(control_get("/faults").body["offline"], false);
}

TEST_F(Faults, RequestsAreCountedByRoute) {
  ASSERT_EQ(control_post("/requests/reset").status, 200);
  get(kBrand);
  get(kBrand);
  const Reply counts = control_get("/requests");
  // Exactly 2 means that calls to the control listener are not counted. The route key is the
  // method and path without the query string.
  EXPECT_EQ(counts.body["total"], 2);
  EXPECT_EQ(counts.body["by_route"]["GET /api/v1/brand"], 2);
}

// Sets the switches through configure(), which the fixture calls before it constructs the service.
class FaultsAtStart : public ServiceFixture {
  void configure(Config &c) override {
    c.faults.offline = true;
    c.faults.fail_status = 502;
    c.faults.fail_path = "/api/v1/brand";
  }
};

TEST_F(FaultsAtStart, StartsOfflineWithSwitchesSet) {
  // The port is already known while the service refuses connections.
  EXPECT_GT(service_->port(), 0);
  EXPECT_EQ(get(kBrand).error, httplib::Error::Connection);
  const Reply faults = control_get("/faults");
  EXPECT_EQ(faults.body["offline"], true);
  EXPECT_EQ(faults.body["fail_status"], 502);

  ASSERT_EQ(control_put("/faults", {{"offline", false}}).status, 200);
  // The PUT named only offline, so the failure set at start is still in force and shows once
  // connections are accepted.
  EXPECT_EQ(get(kBrand).status, 502);
}

}  // namespace
}  // namespace vxgo::service::testing
