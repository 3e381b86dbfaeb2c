/*
 * Builds, checks and compares dares, which are plain records with a type, a subject and an info
 * that holds the score and mode. An outgoing dare becomes the text and data of a request dialog;
 * an incoming request is decoded, checked field by field and turned into a stored dare by newDare.
 * The functions keep no state, and hasDareOperations decides which types they accept.
 */
#include "online/dareMethods.hpp"

#include <algorithm>
#include <cmath>

namespace zarnick::online {

namespace {

constexpr const char* kTimeTrialScore = "timeTrialScore";

std::optional<double> scoreOf(const Record& dare) {
  const Record& score = record::get(record::get(dare, "info"), "score");
  if (!score.is_number())
    return std::nullopt;
  return score.get<double>();
}

// A float counts when it has no fraction: 12.0 passes, 12.5, infinity and a text don't. The finite
// test is needed because infinity equals its own floor.
bool isWholeNumber(const Record& value) {
  if (value.is_number_integer())
    return true;
  return value.is_number_float() && std::isfinite(value.get<double>()) &&
         value.get<double>() == std::floor(value.get<double>());
}

}  // namespace

bool hasDareOperations(const std::string& type) {
  return type == kTimeTrialScore;
}

std::optional<DareDialogParams> dareDialogParams(
    const std::string& type, const std::string& subject, const Record& info,
    const std::function<std::string(const std::string&)>& modeName) {
  if (!hasDareOperations(type))
    return std::nullopt;
  Record copied = Record::object();
  // Only these three keys travel with the request; anything else in info stays here.
  for (const char* key : {"score", "timeLimitKey", "mode"}) {
    if (info.is_object() && info.contains(key))
      copied[key] = info[key];
  }
  const std::string mode = record::text(info, "mode");
  const Record& score = record::get(info, "score");
  // The message shows a rounded score while the data keeps the exact one: 99.6 reads as "100", and
  // a score that is no number reads as "0".
  const std::string scoreText = score.is_number_integer() ? std::to_string(score.get<std::int64_t>())
                                : score.is_number()       ? std::to_string(std::llround(score.get<double>()))
                                                          : std::string("0");
  return DareDialogParams{
      "Dare Your Friends",
      "I just scored " + scoreText + " points on " + (modeName ? modeName(mode) : mode) +
          " puzzles.  I dare you to beat me!",
      Record{{"requestType", "dare"}, {"type", type}, {"subject", subject}, {"info", copied}}};
}

bool areDaresEquivalent(const Record& a, const Record& b) {
  const Record& ia = record::get(a, "info");
  const Record& ib = record::get(b, "info");
  // Only mode and score are compared, so dares from different parties or on different subjects can
  // be equivalent.
  return record::get(ia, "mode") == record::get(ib, "mode") &&
         record::get(ia, "score") == record::get(ib, "score");
}

// Empty means the two can't be ranked, which differs from 0 for equal scores. On the same type and
// subject, 1200 against 1500 gives -1.
std::optional<int> compareDares(const Record& a, const Record& b) {
  if (record::text(a, "type") != record::text(b, "type") || !hasDareOperations(record::text(a, "type")))
    return std::nullopt;
  if (record::get(a, "subject") != record::get(b, "subject"))
    return std::nullopt;
  const auto sa = scoreOf(a);
  const auto sb = scoreOf(b);
  if (!sa || !sb)
    return std::nullopt;
  return *sa < *sb ? -1 : (*sa > *sb ? 1 : 0);
}

Record newDare(const std::string& direction, const std::string& type, const std::string& subject,
               const Record& info, const Record& party, std::int64_t now) {
  // Every new dare starts with its four progress flags false, whichever direction it has.
  return Record{{"direction", direction},
                {"type", type},
                {"subject", subject},
                {"info", info},
                {"party", party},
                {"issuedOn", now},
                {"hasDareBeenDisplayed", false},
                {"hasBeenBeaten", false},
                {"hasBeatBeenDisplayed", false},
                {"hasDareBeenDeleted", false}};
}

std::optional<Record> dareFromRequest(const Record& request, std::int64_t now,
                                      const std::vector<std::string>& subjects) {
  // The request carries its data as encoded text inside the record, so it is decoded before its
  // fields can be read.
  const Record& text = record::get(request, "data");
  if (!text.is_string())
    return std::nullopt;
  const Record data = record::decode(text.get<std::string>());
  if (!data.is_object() || record::text(data, "requestType") != "dare")
    return std::nullopt;
  const std::string type = record::text(data, "type");
  const std::string subject = record::text(data, "subject");
  const Record& info = record::get(data, "info");
  const Record& from = record::get(request, "from");
  // The request comes from outside, so one failed test drops it whole: a type without operations,
  // a subject not in the caller's list, a score such as 12.5 or a sender without a text id.
  // compareDares can therefore count on a numeric score in what is returned.
  if (!hasDareOperations(type) || std::ranges::find(subjects, subject) == subjects.end() ||
      !info.is_object() || !isWholeNumber(record::get(info, "score")) || !record::get(from, "id").is_string())
    return std::nullopt;
  return newDare("received", type, subject, info, from, now);
}

}  // namespace zarnick::online
