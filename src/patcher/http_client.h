#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "patcher/rate_limiter.h"

namespace quillmere::http {

// A transfer that receives nothing for this long has stalled: it fails rather than hang for ever.
inline constexpr std::chrono::seconds kStallLimit{30};

struct ClientOptions {
  // Manifest requests must finish within 30 seconds; downloads of game files may take as long as they take.
  bool whole_request_timeout = true;
  std::chrono::seconds stall_limit = kStallLimit;
  // Shared with every other client of the same installation, so that all their bodies together keep to one
  // limit; none when downloads may go as fast as the link.
  std::shared_ptr<RateLimiter> rate_limit = nullptr;
};

struct GetFailure {
  // The body receiver asked to stop (it keeps its own reason); the description is then meaningless.
  bool stopped_by_receiver = false;
  // The body went past the caller's limit and was cut off there; the caller names what was too large.
  bool body_too_large = false;
  // The server refused the range asked for (416), answered 206 with another range than the one asked for, or
  // sent more bytes than the range it named; a caller resuming a download then knows to start afresh rather
  // than ask for the same range again.
  bool range_refused = false;
  std::string description;
};

// Called with each piece of the body as the connection delivers it; returns false to stop.
using BodyReceiver = std::function<bool(std::span<const char>)>;

// Bytes `first` to `last` of a resource, counted from 0 and both included; without `last`, up to its end.
struct ByteRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
};

// What a body holds: exactly the range asked for (a 206 whose Content-Range names that range), or the whole
// resource (a 200, from a server that ignores ranges or because no range was asked for).
enum class BodyExtent { Range, Whole };

struct GetRequest {
  std::string url;
  std::uint64_t max_body_bytes = 0;
  std::optional<ByteRange> range;
  // Told what the body holds once the final answer's headers are in, before any of the body, so that a caller
  // who asked for a range can prepare for the whole resource instead; returns false to stop.
  std::function<bool(BodyExtent)> on_extent;
  // When set, asked after every round of the network and after every wake(): false stops the transfer, which
  // fails as stopped by its receiver. A transfer that waits on a silent server then stops at once when asked.
  std::function<bool()> go_on;
};

// One GET among several run side by side.
struct Transfer {
  GetRequest request;
  BodyReceiver receive;
  // Told how the transfer ended, once, unless the whole run is stopped first.
  std::function<void(Result<BodyExtent, GetFailure>)> finish;
};

struct ParallelGets {
  std::size_t max_parallel = 1;
  // Asked for another transfer whenever fewer than `max_parallel` run; the run ends when none runs and this
  // offers none.
  std::function<std::optional<Transfer>()> next;
  // Asked after every round of the network and after every wake(): false ends the run at once, and the
  // transfers still running are dropped without being told.
  std::function<bool()> go_on;
};

// One HTTP client: connect timeout 10 s, at most 10 redirects, HTTP/1.1, the compiled-in root
// certificates, proxies from the environment, and no headers, cookies or credentials of our own.
// Reused for every request of one run so that successive downloads share a connection.
class Client {
 public:
  static Result<Client, std::string> create(ClientOptions options);
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // What this client was made with, for the clients that work beside it.
  const ClientOptions& options() const;

  // A GET whose failures carry the fixed descriptions: "builder error…", "error sending request for url (…)",
  // "error following redirect for url (…)", "HTTP status client/server error (code phrase) for url (…)",
  // "error decoding response body". The URL is sent percent-encoded. The receiver never sees more than
  // `max_body_bytes` in all: the transfer stops at the first byte beyond.
  Result<void, GetFailure> get(const std::string& url, std::uint64_t max_body_bytes, const BodyReceiver& receive);

  // The same GET, which may ask for a byte range. A 206 must name exactly the range asked for (its end held at
  // the resource's last byte) and carry exactly that many bytes, or the transfer fails as a decoding error.
  Result<BodyExtent, GetFailure> get(const GetRequest& request, const BodyReceiver& receive);

  // Runs GETs side by side on the calling thread, over one pool of connections that they share and reuse
  // (HTTP/2 multiplexing where an https server offers it), with the same rules and failures as get().
  void get_parallel(const ParallelGets& gets);
  // Makes a running get_parallel(), or a get() with `go_on`, ask `go_on` again soon; safe from any thread.
  void wake();

 private:
  struct Handle;
  explicit Client(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// The schemes a redirect may lead to from a request of `scheme`: what came over TLS may only be sent on over
// TLS, while plain http (a loopback server) may move up to https.
std::string_view redirect_protocols_for(std::string_view scheme);

// The URL with every byte that may not stand raw in a request percent-encoded, as a browser sends it:
// controls, space, non-ASCII bytes and a few quoting characters. Existing escapes, reserved characters and
// the host are left as they are.
std::string percent_encode_url(std::string_view url);

// The standard reason phrase of an HTTP status code, or empty when the code has none.
std::string_view standard_reason_phrase(long code);

}  // namespace quillmere::http
