// Delimiting and reading a reply body into reply.body.
#pragma once

#include <cstdint>

#include "exchange/reply/input_buffer.h"
#include "exchange/reply/reply.h"

namespace ioswitch {

// The size of a chunk-size line: extensions from ";" dropped, the rest read as
// hexadecimal. A malformed size, and one beyond 63 bits, count as 0.
std::uint64_t chunk_size_of(TextView line);

// The transfer coding names "chunked" anywhere: that rule comes before every other.
bool is_chunked(const Reply& reply);

// Reads the body by the first rule that applies: chunked transfer coding, content
// length, multipart closing boundary, the peer's close. A close inside a chunked body is a
// failure (EIdConnClosedGracefully), and so is a close inside a counted body where the stream
// says so (over TLS); a stream raises that failure itself for a close it cannot vouch for. Room for an announced size
// is reserved only as its bytes arrive, never far ahead of them. Bytes beyond `keep_at_most` are read and dropped.
void read_body(InputBuffer& input, Reply& reply, std::size_t keep_at_most = SIZE_MAX);

}  // namespace ioswitch
