// Login, the stored session and sync against the real backend: a fresh install logs in anonymously
// and keeps its keys only where they belong, a restart adopts the stored session, a revoked session
// is replaced and stored anew, and two installs of one player converge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "online/backendLogin.hpp"
#include "online/syncHarness.hpp"
#include "online/userInfoManager.hpp"
#include "server/backendHarness.hpp"

namespace zarnick {
namespace {

using online::UserInfoManager;
using testkit::StarsClient;

// One install: a documents folder with its profile, logged in through the stored keys.
struct Install {
  testkit::SyncHarness h{testkit::backendUrls().at(0)};
  platform::Random random{11};
  UserInfoManager profile{{h.storage, h.rt.bus(), random, h.rt.runtime().clock(), h.logger}};
  online::BackendLogin login{{h.parse, profile, h.rt.bus(), h.logger}};
  StarsClient stars{"progress_full", {}};
  platform::Subscription registration;

  Install() {
    profile.initialize({});
    login.initialize({"PARSE:"});
    registration = h.sync.registerClient(stars.client());
  }
  // The profile's saved files, copied from another install (the same player on another device).
  void takeCredentialsOf(const Install& other) {
    for (const char* name : {UserInfoManager::kFileName, UserInfoManager::kSecretsFileName}) {
      std::filesystem::copy_file(other.h.rt.documents() / name, h.rt.documents() / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    profile.initialize({});
  }
  online::BackendResult logIn() {
    return h.await([&](auto cb) { login.logIn(cb); });
  }
  std::string file(const char* name) { return testkit::readWhole(h.rt.documents() / name); }
};

TEST(BackendSync, AFreshInstallLogsInAndKeepsItsSessionOnlyEnciphered) {
  Install a;
  ASSERT_FALSE(a.logIn().isError);
  ASSERT_TRUE(a.h.parse.isLoggedIn());
  const std::string token = *a.h.parse.getCurrentUser().sessionToken;
  const std::string user = *a.h.parse.getCurrentUser().userObjectId;
  // Saved at once, before any suspend.
  const Record profile = a.profile.get();
  EXPECT_EQ(profile["parse_anonymous_userObjectId"], user);
  EXPECT_EQ(profile["parse_current_userObjectId"], user);
  EXPECT_EQ(profile.dump().find(token), std::string::npos);
  EXPECT_EQ(a.profile.secret("parse_current_sessionToken"), token);
  const std::string tokenTail = token.substr(token.size() - 12);
  for (const char* name : {UserInfoManager::kFileName, UserInfoManager::kSecretsFileName}) {
    const std::string bytes = a.file(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes.find(tokenTail), std::string::npos) << name;
    EXPECT_EQ(core::plimLib::base64Decode(record::text(record::decode(bytes), "data")).find(tokenTail),
              std::string::npos)
        << name;
  }
  struct stat info {};
  ASSERT_EQ(::stat((a.h.rt.documents() / UserInfoManager::kSecretsFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  // Nothing of the token or the login secret in the log.
  for (const auto& line : a.h.rt.log().lines()) {
    EXPECT_EQ(line.find(tokenTail), std::string::npos) << line;
    EXPECT_EQ(line.find(a.profile.anonymousSecret()), std::string::npos) << line;
  }
}

TEST(BackendSync, ARestartAdoptsTheStoredSessionAndARevokedOneIsReplacedAndStored) {
  Install first;
  ASSERT_FALSE(first.logIn().isError);
  const std::string user = *first.h.parse.getCurrentUser().userObjectId;
  const std::string token = *first.h.parse.getCurrentUser().sessionToken;

  Install next;  // the same documents, as after a restart
  next.takeCredentialsOf(first);
  ASSERT_FALSE(next.logIn().isError);
  EXPECT_EQ(next.h.parse.getCurrentUser().sessionToken, token);  // adopted, no new login
  next.stars.stars = {"s1"};
  ASSERT_FALSE(next.h.syncAll().isError);

  // The master key revokes the session; the next sync logs in again and stores the new keys.
  platform::HttpRequest revoke;
  revoke.method = "POST";
  revoke.url = testkit::backendUrls().at(0) + "/logout";
  revoke.headers = {{"X-Parse-Application-Id", record::text(testkit::serverConfig(), "appId")},
                    {"X-Parse-REST-API-Key", record::text(testkit::serverConfig(), "restAPIKey")},
                    {"X-Parse-Session-Token", token}};
  std::optional<platform::HttpResponse> out;
  next.h.rt.runtime().http().send(revoke, [&](const platform::HttpResponse& r) { out = r; });
  ASSERT_TRUE(next.h.rt.pumpUntil([&] { return out.has_value(); }));
  ASSERT_EQ(out->status, 200) << out->body;

  next.stars.stars.insert("s2");
  EXPECT_FALSE(next.h.syncAll().isError);
  const auto renewed = next.h.parse.getCurrentUser();
  EXPECT_EQ(renewed.userObjectId, user);
  EXPECT_NE(renewed.sessionToken, token);
  EXPECT_EQ(next.profile.secret("parse_current_sessionToken"), renewed.sessionToken);
  EXPECT_EQ(next.profile.get()["parse_current_userObjectId"], user);
}

TEST(BackendSync, TwoInstallsOfOnePlayerConverge) {
  Install a;
  ASSERT_FALSE(a.logIn().isError);
  Install b;
  b.takeCredentialsOf(a);
  ASSERT_FALSE(b.logIn().isError);
  EXPECT_EQ(b.h.parse.getCurrentUser().userObjectId, a.h.parse.getCurrentUser().userObjectId);

  a.stars.stars = {"p1-1", "p1-2"};
  b.stars.stars = {"p3-7"};
  ASSERT_FALSE(a.h.syncAll().isError);
  ASSERT_FALSE(b.h.syncAll().isError);  // downloads a's stars, merges, uploads both
  EXPECT_EQ(b.stars.stars, (std::set<std::string>{"p1-1", "p1-2", "p3-7"}));
  a.stars.stars.insert("p2-2");
  ASSERT_FALSE(a.h.syncAll(true).isError);
  EXPECT_EQ(a.stars.stars, (std::set<std::string>{"p1-1", "p1-2", "p2-2", "p3-7"}));
  ASSERT_FALSE(b.h.syncAll(true).isError);
  EXPECT_EQ(b.stars.stars, a.stars.stars);
}

}  // namespace
}  // namespace zarnick
