// Whether a 401 or 407 reply carries a challenge that the client could answer.
// The client never sends a second request: an answerable challenge only lets the
// reply end normally.
#pragma once

#include <optional>
#include <vector>

#include "common/text.h"

namespace ioswitch {

// A parameter of a challenge such as `Digest realm="a", algorithm=MD5`, quotes removed.
std::optional<Text> challenge_parameter(TextView challenge, TextView name);

// Takes the first challenge of a known scheme (Basic, Digest, NTLM, Negotiate).
// Raises EIdInvalidAlgorithm when it is a Digest challenge with an algorithm other
// than MD5 or MD5-sess. This platform offers no integrated logon, so only Negotiate
// is answerable without a user name.
bool challenge_answerable(const std::vector<Text>& challenges, bool has_user_name);

}  // namespace ioswitch
