// The player profile: the uuid and session keys saved at once, the typed fields' rules, the change
// event, and credentials kept only enciphered in an owner-only secret store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "core/serviceHarness.hpp"
#include "online/userInfoManager.hpp"
#include "platform/files.hpp"

namespace zarnick {
namespace {

using online::UserInfoManager;

// Runs a real UserInfoManager on a harness's storage, bus and clock, and judges it by get(),
// secret(), the recorded "userInfo" events and the bytes of its saved files. A Profile starts
// recording before it makes the first manager. restart() then swaps in a new manager over the same
// harness, so whatever a test still finds afterwards was read back from storage. The later tests
// follow tokens and secrets from set() into their own file, through a restart, and out again with
// forget().
struct Profile {
  testkit::ServiceHarness h;
  platform::Random random{7};
  // Declared after h and random, so the manager is destroyed before the services it was given.
  std::unique_ptr<UserInfoManager> profile;
  testkit::ServiceHarness::Recorder changes;

  Profile() {
    h.record("userInfo", changes);
    restart();
  }
  // Destroys the old manager before building the next. With the assignment alone, the new one
  // would be constructed while the old one was still alive on the same bus and storage.
  void restart() {
    profile.reset();
    profile = std::make_unique<UserInfoManager>(
        online::UserInfoServices{h.storage, h.t.bus(), random, h.t.runtime().clock(), h.logger});
    profile->initialize({});
  }
  // A missing file reads as "". Every "does not contain" check would pass on that, so callers also
  // need a check that something was there.
  std::string fileBytes(const char* name) { return h.t.files().read(name).value_or(""); }
  // Keeps only the nine permission bits. A failed stat gives 0, which cannot be mistaken for 0600.
  mode_t mode(const char* name) {
    struct stat info {};
    const auto path = h.t.files().pathFor(name, platform::Dir::Documents);
    return ::stat(path->c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
  }
};

TEST(UserInfo, AFirstRunHasOnlyAUuidAndSavesItAtOnce) {
  Profile p;
  const Record got = p.profile->get();
  ASSERT_EQ(got.size(), 1U) << got.dump();
  const std::string uuid = got["uuid"].get<std::string>();
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(uuid.size(), 36U);
  // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen. It opens the third group, where a
  // UUID holds its version; 4 is the random kind.
  EXPECT_EQ(uuid[14], '4');
  // No suspend came, yet the next start keeps the same player.
  EXPECT_TRUE(p.h.t.files().exists(UserInfoManager::kFileName));
  p.restart();
  EXPECT_EQ(p.profile->get()["uuid"], uuid);
}

TEST(UserInfo, TypedKeysFollowTheirRules) {
  Profile p;
  struct Case {
    Record update;
    bool changes;
    const char* field;
    Record expected;  // nothing: the field stays absent
  };
  // The rows share one profile and run in order, so each starts from what the earlier ones left:
  // "Fem" is refused and the field still reads "Female" from the first row. Repeating a name
  // raises no event, while "05/12/1990" does after "5/12/1990", since the text differs. An empty
  // screenName counts as a change from absent.
  const std::vector<Case> cases = {
      {Record{{"gender", "female"}}, true, "gender", "Female"},
      {Record{{"gender", "Fem"}}, false, "gender", "Female"},
      {Record{{"gender", "x"}}, false, "gender", "Female"},
      {Record{{"gender", "m"}}, true, "gender", "Male"},
      {Record{{"name", {{"firstName", "Ada"}, {"lastName", "Byron"}}}}, true, "fullName", "Ada Byron"},
      {Record{{"name", {{"firstName", "Ada"}, {"lastName", "Byron"}}}}, false, "fullName", "Ada Byron"},
      {Record{{"birthday", {{"year", 1990}, {"month", 5}}}}, false, "birthday", nullptr},
      {Record{{"birthday", {{"year", 1990}, {"month", 5}, {"day", 12}}}}, true, "birthday", "5/12/1990"},
      {Record{{"birthday", {{"year", "1990"}, {"month", "05"}, {"day", "12"}}}}, true, "birthday",
       "05/12/1990"},
      {Record{{"screenName", ""}}, true, "screenName", ""},
      {Record{{"email", "a@b.invalid"}, {"screenName", "Ada"}, {"color", "red"}}, true, "color", "red"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto before = p.changes.events.size();
    p.profile->set(cases[i].update);
    EXPECT_EQ(p.changes.events.size(), before + (cases[i].changes ? 1 : 0));  // one event per call
    const Record got = p.profile->get();
    // A nullptr expectation means the key must be missing altogether, not present and null.
    if (record::isNothing(cases[i].expected)) {
      EXPECT_FALSE(got.contains(cases[i].field));
    } else {
      EXPECT_EQ(got[cases[i].field], cases[i].expected);
    }
  }
  EXPECT_EQ(p.changes.events.back()["event"], "change");
}

TEST(UserInfo, AgeCountsYearsOf365Days) {
  Profile p;
  // 2000-06-20 12:00 local is the birthday; 30 years of 365 days end 7 leap days before it.
  std::tm t{};
  t.tm_year = 2030 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 14;
  t.tm_hour = 12;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  // Takes its tm by value because mktime normalises the struct it is given; t stays as written for
  // the second date. The clock moves by a difference, hence target minus current time.
  const auto setNow = [&](std::tm when) {
    p.h.t.clock().shiftEpoch(static_cast<double>(std::mktime(&when)) - p.h.t.clock().epochSeconds());
  };
  setNow(t);
  p.profile->set(Record{{"birthday", {{"year", 2000}, {"month", 6}, {"day", 20}}}});
  // 30 x 365 = 10950 days after 2000-06-20 is 2030-06-13. On 14 June the age is already 30, six
  // days before the calendar birthday.
  EXPECT_EQ(p.profile->get()["age"], 30);
  t.tm_mday = 12;
  setNow(t);
  // 12 June is day 10949, one short of 30 such years.
  EXPECT_EQ(p.profile->get()["age"], 29);
}

TEST(UserInfo, SessionTokensAndTheLoginSecretStayOutOfTheProfileAndItsFile) {
  Profile p;
  const std::string token = "r:a1b2c3d4e5f6sessiontoken";
  p.profile->set(Record{{"parse_anonymous_userObjectId", "User1"}, {"parse_anonymous_sessionToken", token}});
  const std::string loginSecret = p.profile->anonymousSecret();
  EXPECT_GE(loginSecret.size(), 32U);
  EXPECT_NE(loginSecret, p.profile->get()["uuid"].get<std::string>());

  const Record got = p.profile->get();
  EXPECT_EQ(got["parse_anonymous_userObjectId"], "User1");
  EXPECT_FALSE(got.contains("parse_anonymous_sessionToken"));
  // Searches the whole dumped record, so the token may not turn up under some other key either.
  EXPECT_EQ(got.dump().find(token), std::string::npos);
  EXPECT_EQ(p.profile->secret("parse_anonymous_sessionToken"), token);

  // Saved at once (no suspend), readable only by the user, and enciphered in every file.
  const std::string profileFile = p.fileBytes(UserInfoManager::kFileName);
  const std::string secretsFile = p.fileBytes(UserInfoManager::kSecretsFileName);
  ASSERT_FALSE(secretsFile.empty());
  // The saved file is an envelope whose "data" field is base64. A token inside it would not show
  // in the raw bytes, so the payload is decoded before searching.
  const auto payload = [](const std::string& envelope) {
    return core::plimLib::base64Decode(record::text(record::decode(envelope), "data"));
  };
  // Finding a plain value first proves that the decoding works; otherwise the absences checked
  // below would mean nothing.
  EXPECT_NE(payload(profileFile).find("User1"), std::string::npos);
  for (const std::string& bytes : {profileFile, secretsFile, payload(profileFile), payload(secretsFile)}) {
    EXPECT_EQ(bytes.find("a1b2c3d4e5f6"), std::string::npos);
    EXPECT_EQ(bytes.find(loginSecret.substr(0, 16)), std::string::npos);
  }
  EXPECT_EQ(p.mode(UserInfoManager::kSecretsFileName), 0600U);

  p.restart();
  EXPECT_EQ(p.profile->secret("parse_anonymous_sessionToken"), token);
  EXPECT_EQ(p.profile->get()["parse_anonymous_userObjectId"], "User1");
  EXPECT_EQ(p.profile->anonymousSecret(), loginSecret);

  // One call takes both kinds of key, the plain profile field and the enciphered token. The
  // restart after it shows that the removal reached storage too.
  p.profile->forget({"parse_anonymous_userObjectId", "parse_anonymous_sessionToken"});
  EXPECT_FALSE(p.profile->secret("parse_anonymous_sessionToken"));
  p.restart();
  EXPECT_FALSE(p.profile->get().contains("parse_anonymous_userObjectId"));
  EXPECT_FALSE(p.profile->secret("parse_anonymous_sessionToken"));
}

TEST(UserInfo, AnOlderProfileFileWithTokensIsReadAndItsTokensMoved) {
  Profile p;
  // Overwrites the profile file with one that holds a token among its plain fields, as the next
  // manager will find it.
  p.h.storage.save({.filename = UserInfoManager::kFileName,
                    .data = Record{{"uuid", "11111111-2222-4333-8444-555555555555"},
                                   {"parse_current_userObjectId", "User9"},
                                   {"parse_current_sessionToken", "r:oldtoken99"}}});
  p.restart();
  EXPECT_EQ(p.profile->get()["uuid"], "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(p.profile->get()["parse_current_userObjectId"], "User9");
  EXPECT_FALSE(p.profile->get().contains("parse_current_sessionToken"));
  EXPECT_EQ(p.profile->secret("parse_current_sessionToken"), "r:oldtoken99");
  // Nothing was set after the restart, so loading alone must have rewritten the file without the
  // token.
  const std::string saved = p.fileBytes(UserInfoManager::kFileName);
  EXPECT_EQ(core::plimLib::base64Decode(record::text(record::decode(saved), "data")).find("oldtoken99"),
            std::string::npos);
}

// Both profiles construct their Random from the same 7, so this also rules out ids and secrets
// that depend on that number alone.
TEST(UserInfo, TwoInstallsMakeDifferentSecrets) {
  Profile a;
  Profile b;
  EXPECT_NE(a.profile->anonymousSecret(), b.profile->anonymousSecret());
  EXPECT_NE(a.profile->get()["uuid"], b.profile->get()["uuid"]);
}

}  // namespace
}  // namespace zarnick
