/*
 * Lets the first challenge of a known scheme decide alone; later ones are not looked at. For
 * Digest, the algorithm parameter is checked before the user name counts, so an unsupported one
 * throws either way. Parameters are found by splitting the text after the scheme at commas outside
 * quotes.
 */
#include "exchange/reply/authentication.h"

#include "common/failures.h"
#include "exchange/message/header_fields.h"

namespace ioswitch {

namespace {

TextView first_word(TextView challenge) { return challenge.substr(0, challenge.find(u' ')); }

bool is_known_scheme(TextView scheme) {
  for (const TextView known : {u"Basic", u"Digest", u"NTLM", u"Negotiate"})
    if (equals_ignoring_ascii_case(scheme, known)) return true;
  return false;
}

}  // namespace

std::optional<Text> challenge_parameter(TextView challenge, TextView name) {
  const auto space = challenge.find(u' ');
  if (space == TextView::npos) return std::nullopt;
  const TextView params = challenge.substr(space + 1);
  std::size_t start = 0;
  bool quoted = false;
  // The pass at i == params.size() ends the last item, which has no comma after it.
  for (std::size_t i = 0; i <= params.size(); ++i) {
    if (i < params.size()) {
      // An escaped quote mark must not end the quoted text: in realm="a\",b" the comma still
      // belongs to realm.
      if (quoted && params[i] == u'\\') {
        ++i;
        continue;
      }
      if (params[i] == u'"') quoted = !quoted;
      if (quoted || params[i] != u',') continue;
    }
    const TextView item = params.substr(start, i - start);
    start = i + 1;
    const auto eq = item.find(u'=');
    if (eq != TextView::npos && equals_ignoring_ascii_case(trim(item.substr(0, eq)), name))
      return unquote(item.substr(eq + 1));
  }
  return std::nullopt;
}

bool challenge_answerable(const std::vector<Text>& challenges, bool has_user_name) {
  for (const Text& challenge : challenges) {
    const TextView scheme = first_word(challenge);
    if (!is_known_scheme(scheme)) continue;
    if (equals_ignoring_ascii_case(scheme, u"Digest")) {
      const auto algorithm = challenge_parameter(challenge, u"algorithm");
      // A Digest challenge that names no algorithm passes.
      if (algorithm && !equals_ignoring_ascii_case(*algorithm, u"MD5") &&
          !equals_ignoring_ascii_case(*algorithm, u"MD5-sess"))
        throw EIdInvalidAlgorithm(kInvalidAlgorithm);
    }
    return equals_ignoring_ascii_case(scheme, u"Negotiate") || has_user_name;
  }
  return false;
}

}  // namespace ioswitch
