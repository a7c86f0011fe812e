/*
 * An HTTP GET client built on libcurl. A single request runs on the client's own easy handle,
 * either blocking or, when the request has a go_on check, driven through the client's multi handle
 * so that it can be stopped and woken. Parallel requests share that multi handle, with easy
 * handles reused from an idle pool. For each request, prepare() fills an Exchange. The header and
 * body callbacks then update it: they record the status, check the Content-Range of ranged
 * answers, enforce the body cap and feed the rate limiter and receiver. conclude() turns its flags
 * and curl's result code into a GetFailure with one of a fixed set of descriptions. prepare() must
 * run before a transfer starts and conclude() after it ends, since every request-dependent option
 * is set again on a reused handle.
 */
#include "patcher/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

// Bounds of the certificate bundle linked into the program; its length is end minus begin, and it
// is the only set of roots configure() trusts.
extern "C" const char quillmere_ca_bundle_begin[];
extern "C" const char quillmere_ca_bundle_end[];

namespace quillmere::http {
namespace {

// Connecting may take 10 s. The 30 s whole-request limit applies only when ClientOptions asks for
// it; otherwise configure() passes 0, which curl reads as no limit.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kWholeRequestTimeoutMs = 30'000;
constexpr long kMaxRedirects = 10;
constexpr long kIdleConnectionSeconds = 60;
// A larger receive buffer lets curl take more from the socket per read.
constexpr long kReceiveBufferBytes = 256 * 1024;
// Under a download limit each piece waits for its share of the budget; small pieces keep those waits short, so
// that the transfer stops promptly when asked.
constexpr long kLimitedReceiveBufferBytes = 16 * 1024;

// The lower-case name wins over the upper-case one. A variable that is set but empty counts as
// unset.
std::optional<std::string> environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

// curl reads only some of these names itself (never an upper-case HTTP_PROXY), so the choice is made here.
std::string proxy_for_scheme(std::string_view scheme) {
  // The scheme's own variable comes first, then all_proxy. An empty answer means no proxy, and
  // setting CURLOPT_PROXY to "" makes curl use none even where its own environment lookup would
  // find one.
  std::optional<std::string> proxy =
      scheme == "https" ? environment("https_proxy", "HTTPS_PROXY") : environment("http_proxy", "HTTP_PROXY");
  if (!proxy) proxy = environment("all_proxy", "ALL_PROXY");
  return proxy.value_or("");
}

// Each char goes through unsigned char before tolower, which is undefined for negative values
// other than EOF.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The URL after any redirects curl followed, or the URL as sent when curl cannot say.
std::string effective_url(CURL* curl, const std::string& fallback) {
  char* url = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
  return fallback;
}

struct ParsedUrl {
  std::string scheme;
};

// Parses with curl's own URL parser so that the scheme seen here is the one curl will use.
// Anything but http or https is refused before a request is made.
Result<ParsedUrl, std::string> parse_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return Failure{std::string("builder error: out of memory")};
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    return Failure{"builder error for url (" + url + "): " + curl_url_strerror(code)};
  }
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
    return Failure{"builder error for url (" + url + "): no scheme"};
  }
  ParsedUrl parsed{scheme};
  // curl allocated the scheme text, so curl frees it once it is copied into the result.
  curl_free(scheme);
  if (parsed.scheme != "http" && parsed.scheme != "https") {
    return Failure{"builder error for url (" + url + "): URL scheme is not allowed"};
  }
  return parsed;
}

// "bytes first-last/total" (total may be "*") naming exactly the range asked for, its end held at the
// resource's last byte; gives the number of bytes the body must then hold.
std::optional<std::uint64_t> length_of_served_range(std::string_view content_range, const ByteRange& asked) {
  // Blanks and a trailing CR/LF are stripped, since the header callback hands over the raw line
  // remainder.
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
      text.remove_suffix(1);
    }
    return text;
  };
  // At most 19 digits, so the value always fits in 64 bits and the multiply cannot overflow.
  auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
  };
  content_range = trim(content_range);
  if (!starts_with_ignoring_case(content_range, "bytes ")) return std::nullopt;
  // Skips the six characters of "bytes ".
  content_range = trim(content_range.substr(6));
  auto dash = content_range.find('-');
  auto slash = content_range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  auto first = number(content_range.substr(0, dash));
  auto last = number(content_range.substr(dash + 1, slash - dash - 1));
  std::string_view total_text = content_range.substr(slash + 1);
  std::optional<std::uint64_t> total = total_text == "*" ? std::nullopt : number(total_text);
  // The served start must equal the requested start exactly. Example: asking 100-199 and getting
  // "bytes 100-199/1000" passes, gives expected_last = min(199, 999) = 199, and returns 100.
  if (!first || !last || *first != asked.first || *last < *first) return std::nullopt;
  // An unknown total ("*") skips this check. A known total must lie past the last byte.
  if (total_text != "*" && (!total || *last >= *total)) return std::nullopt;
  // A request past the end is held to the resource's end. Asking 900-1999 of a 1000-byte resource
  // must be answered with 900-999, giving 100 bytes. An open-ended request must run to the final
  // byte when the total is known.
  if (asked.last) {
    std::uint64_t expected_last = total ? std::min(*asked.last, *total - 1) : *asked.last;
    if (*last != expected_last) return std::nullopt;
  } else if (total && *last != *total - 1) {
    return std::nullopt;
  }
  return *last - *first + 1;
}

// What one request has seen so far, shared with curl's callbacks.
struct Exchange {
  CURL* curl = nullptr;
  std::string url;  // as sent, percent-encoded
  // These pointers are not owned. They point at the request's receiver and callback and at the
  // options' limiter, which outlive the transfer.
  const BodyReceiver* receive = nullptr;
  RateLimiter* rate_limit = nullptr;
  const std::function<bool(BodyExtent)>* on_extent = nullptr;
  std::optional<ByteRange> range;
  std::uint64_t max_body_bytes = 0;
  // on_body refuses any piece that would pass either limit, so the subtractions there never wrap.
  std::uint64_t body_bytes = 0;  // never above max_body_bytes
  long status = 0;
  std::string phrase;
  std::optional<std::string> content_range;
  BodyExtent extent = BodyExtent::Whole;
  // Set only once a 206 answer's Content-Range has been accepted.
  std::uint64_t range_length = 0;  // what a Range body must hold
  // Reset at every status line, so it describes only the response whose headers are being read.
  bool location_seen = false;
  // Also set when the final headers are refused. conclude() consults it only after every other
  // flag.
  bool in_body = false;  // the final response's headers are complete
  bool stopped_by_receiver = false;
  bool body_too_large = false;
  bool body_malformed = false;
  bool range_refused = false;
  // Set for any 4xx or 5xx final answer. It takes precedence over every other outcome in
  // conclude().
  std::optional<std::string> status_failure;
};

// The server's own phrase is preferred, then the standard one, then a placeholder. Example: a bare
// "HTTP/1.1 404" gives "HTTP status client error (404 Not Found) for url (…)".
std::string describe_status(const Exchange& exchange) {
  std::string_view standard = standard_reason_phrase(exchange.status);
  std::string phrase = !exchange.phrase.empty() ? exchange.phrase
                       : !standard.empty()      ? std::string(standard)
                                                : std::string("<unknown status code>");
  const char* kind = exchange.status < 500 ? "HTTP status client error" : "HTTP status server error";
  return std::string(kind) + " (" + std::to_string(exchange.status) + " " + phrase + ") for url (" +
         effective_url(exchange.curl, exchange.url) + ")";
}

// Example: "HTTP/1.1 404 Not Found" gives code "404" and phrase "Not Found". A line without a
// space, or with a non-numeric code, leaves status 0.
void read_status_line(Exchange& exchange, std::string_view line) {
  // "HTTP/1.1 404 Not Found\r\n": the phrase may be missing or be the server's own.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  auto space = line.find(' ');
  exchange.status = 0;
  exchange.phrase.clear();
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  std::string_view code = rest.substr(0, rest.find(' '));
  exchange.status = std::strtol(std::string(code).c_str(), nullptr, 10);
  // Everything after the code and its one following space becomes the phrase, so a phrase with
  // spaces is kept whole.
  if (code.size() < rest.size()) exchange.phrase = std::string(rest.substr(code.size() + 1));
}

// The final answer's headers are complete: decides whether its body is wanted and what it holds.
bool accept_final_headers(Exchange& exchange) {
  exchange.in_body = true;
  // Returning false makes on_header return 0, and curl then aborts the transfer, so an error body
  // is never read.
  if (exchange.status >= 400 && exchange.status <= 599) {
    exchange.status_failure = describe_status(exchange);
    // A 416 for a ranged request is flagged so the caller can tell a refused range from other
    // failures.
    exchange.range_refused = exchange.range && exchange.status == 416;
    return false;  // the body of an error answer is never read
  }
  // Only a 206 to a ranged request is treated as a range. A 200 answer to one stays Whole, and the
  // caller gets the whole body.
  if (exchange.range && exchange.status == 206) {
    auto length =
        exchange.content_range ? length_of_served_range(*exchange.content_range, *exchange.range) : std::nullopt;
    if (!length) {
      exchange.range_refused = true;
      exchange.body_malformed = true;
      return false;
    }
    exchange.extent = BodyExtent::Range;
    exchange.range_length = *length;
  }
  // on_extent points at the request's callback. An empty std::function is skipped, and a callback
  // returning false stops the transfer before any body byte arrives.
  if (*exchange.on_extent && !(*exchange.on_extent)(exchange.extent)) {
    exchange.stopped_by_receiver = true;
    return false;
  }
  return true;
}

// curl calls this once per header line of every response, including interim and redirect
// responses. A status line therefore starts the per-response state afresh.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    read_status_line(exchange, line);
    exchange.location_seen = false;
    exchange.content_range.reset();
    exchange.in_body = false;
  } else if (starts_with_ignoring_case(line, "location:")) {
    exchange.location_seen = true;
  } else if (starts_with_ignoring_case(line, "content-range:")) {
    exchange.content_range = std::string(line.substr(std::string_view("content-range:").size()));
  } else if (line == "\r\n" || line == "\n") {
    // The blank line ends a header block. 1xx answers and 3xx answers with a Location (which curl
    // follows) are not final, so only the last response's headers reach accept_final_headers().
    bool interim = exchange.status >= 100 && exchange.status < 200;
    bool followed = exchange.status >= 300 && exchange.status < 400 && exchange.location_seen;
    if (!interim && !followed && !accept_final_headers(exchange)) return 0;
  }
  return length;
}

// Returning anything but length makes curl fail the transfer with a write error. The range check
// comes first, so an oversized range counts as malformed rather than too large.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  size_t length = size * count;
  if (exchange.extent == BodyExtent::Range && length > exchange.range_length - exchange.body_bytes) {
    // A server that sends more than the range it named cannot be trusted with ranges at all.
    exchange.body_malformed = true;
    exchange.range_refused = true;
    return 0;
  }
  // Example: with a cap of 1000 bytes, 900 already taken and a 200-byte piece, 200 > 100. The
  // piece is refused whole and the receiver never sees it.
  if (length > exchange.max_body_bytes - exchange.body_bytes) {
    exchange.body_too_large = true;
    return 0;
  }
  // Waits for the limiter's budget before the bytes are counted or handed on. The small receive
  // buffer keeps each wait short.
  if (exchange.rate_limit) exchange.rate_limit->take(length);
  exchange.body_bytes += length;
  if (!(*exchange.receive)(std::span<const char>(data, length))) {
    exchange.stopped_by_receiver = true;
    return 0;
  }
  return length;
}

// curl_global_init must run once before any handle is made. call_once makes this hold however many
// clients are created, from any thread.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Every setting that does not depend on the request; false when curl refuses one.
bool configure(CURL* curl, const ClientOptions& options) {
  // NOCOPY makes curl read the bundle in place. That is sound because the bundle and this static
  // blob last as long as the program.
  static const curl_blob roots{
      .data = const_cast<char*>(quillmere_ca_bundle_begin),
      .len = static_cast<size_t>(quillmere_ca_bundle_end - quillmere_ca_bundle_begin),
      .flags = CURL_BLOB_NOCOPY,
  };
  // The && chain stops at the first option curl refuses. The low-speed pair aborts a transfer that
  // moves under 1 byte/s for stall_limit seconds. NOSIGNAL keeps curl from using signals for its
  // timeouts.
  return curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.whole_request_timeout ? kWholeRequestTimeoutMs : 0L) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count())) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_BUFFERSIZE,
                          options.rate_limit ? kLimitedReceiveBufferBytes : kReceiveBufferBytes) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
         // Only the compiled-in roots are trusted, never the machine's own store.
         curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &roots) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROXY, environment("no_proxy", "NO_PROXY").value_or("").c_str()) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
}

// Points the handle at the request, with the redirect and proxy rules of its scheme.
Result<void, GetFailure> prepare(CURL* curl, Exchange& exchange, const GetRequest& request, const BodyReceiver& receive,
                                 const ClientOptions& options) {
  // The URL is encoded before parsing, so the scheme checked is that of the exact text curl will
  // send. A parse failure returns before the handle is touched.
  exchange.url = percent_encode_url(request.url);
  auto parsed = parse_url(exchange.url);
  if (!parsed) return Failure{GetFailure{.description = parsed.error()}};
  exchange.curl = curl;
  exchange.receive = &receive;
  exchange.rate_limit = options.rate_limit.get();
  exchange.on_extent = &request.on_extent;
  exchange.range = request.range;
  exchange.max_body_bytes = request.max_body_bytes;
  // Example: first 100 and last 199 give "100-199"; with no last it is "100-", to the end.
  std::string range;
  if (request.range) {
    range = std::to_string(request.range->first) + "-" +
            (request.range->last ? std::to_string(*request.range->last) : std::string());
  }
  // curl keeps its own copies of these strings.
  curl_easy_setopt(curl, CURLOPT_URL, exchange.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // nullptr clears a range left from an earlier request on the same reused handle. That is why
  // every request-dependent option is set on each call.
  curl_easy_setopt(curl, CURLOPT_RANGE, request.range ? range.c_str() : nullptr);
  // An https request may be redirected only to https, while an http one may go to either.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, std::string(redirect_protocols_for(parsed->scheme)).c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy_for_scheme(parsed->scheme).c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  return {};
}

// The outcome of a finished transfer, in the client's fixed descriptions.
Result<BodyExtent, GetFailure> conclude(const Exchange& exchange, CURLcode code) {
  // The order decides which outcome wins: status error, receiver stop, body too large, malformed
  // or short range, success, redirect trouble, and then decoding or sending errors.
  if (exchange.status_failure) {
    return Failure{GetFailure{.range_refused = exchange.range_refused, .description = *exchange.status_failure}};
  }
  if (exchange.stopped_by_receiver) return Failure{GetFailure{.stopped_by_receiver = true, .description = {}}};
  if (exchange.body_too_large) return Failure{GetFailure{.body_too_large = true, .description = {}}};
  // A short range counts only when curl itself saw no error. Example: range_length 100 with 60
  // bytes received and CURLE_OK gives "error decoding response body".
  bool range_short = exchange.extent == BodyExtent::Range && exchange.body_bytes != exchange.range_length;
  if (exchange.body_malformed || (code == CURLE_OK && range_short)) {
    return Failure{GetFailure{.range_refused = exchange.range_refused, .description = "error decoding response body"}};
  }
  if (code == CURLE_OK) return exchange.extent;

  // A malformed or unsupported URL after at least one redirect came from a Location header, such
  // as a redirect to a protocol the redirect rules refuse.
  long redirects = 0;
  curl_easy_getinfo(exchange.curl, CURLINFO_REDIRECT_COUNT, &redirects);
  std::string at = effective_url(exchange.curl, exchange.url);
  if (code == CURLE_TOO_MANY_REDIRECTS ||
      (redirects > 0 && (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL))) {
    return Failure{GetFailure{.description = "error following redirect for url (" + at + ")"}};
  }
  // A stalled transfer lands here too: before the headers it is a sending error, after them a decoding one.
  if (exchange.in_body) return Failure{GetFailure{.description = "error decoding response body"}};
  return Failure{GetFailure{.description = "error sending request for url (" + at + ")"}};
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// One transfer of get_parallel() while it runs.
struct Running {
  // The handle, the caller's transfer and the state its callbacks share, kept together for as long
  // as the transfer runs.
  EasyHandle curl;
  Transfer transfer;
  Exchange exchange;
};

}  // namespace

// curl serves get(). multi serves both a stoppable get() and get_parallel(), which are therefore
// never meant to run together on one client.
struct Client::Handle {
  ClientOptions options;
  EasyHandle curl;
  // The parallel transfers' connection pool, and their handles kept for reuse.
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi{nullptr, &curl_multi_cleanup};
  std::vector<EasyHandle> idle;

  // An idle handle is already configured, and prepare() resets all of its per-request options. A
  // new one gets the common settings plus HTTP/2 over TLS. nullptr means creation or setup failed.
  EasyHandle take_parallel_handle() {
    if (!idle.empty()) {
      EasyHandle curl = std::move(idle.back());
      idle.pop_back();
      return curl;
    }
    EasyHandle curl(curl_easy_init());
    // Parallel transfers share a connection where the server offers HTTP/2; plain http stays on HTTP/1.1.
    // A new transfer never waits to learn whether a busy connection could carry it too: over plain http that
    // is only known from the first answer, and a server holding that answer would hold every other transfer.
    if (curl && configure(curl.get(), options) &&
        curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_PIPEWAIT, 0L) == CURLE_OK) {
      return curl;
    }
    return nullptr;
  }
};

Client::Client(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

const ClientOptions& Client::options() const { return handle_->options; }

// Global initialisation comes first. Both the easy and the multi handle must exist, and the easy
// one must accept every common setting.
Result<Client, std::string> Client::create(ClientOptions options) {
  initialise_curl_once();
  auto handle = std::make_unique<Handle>();
  handle->options = std::move(options);
  handle->curl.reset(curl_easy_init());
  handle->multi.reset(curl_multi_init());
  if (!handle->curl || !handle->multi) {
    return Failure{std::string("builder error: the HTTP client could not be created")};
  }
  if (!configure(handle->curl.get(), handle->options)) {
    return Failure{std::string("builder error: the HTTP client could not be configured")};
  }
  return Client(std::move(handle));
}

// A plain whole-body request without go_on, so it blocks until done. Whether the body was Whole or
// a Range is dropped.
Result<void, GetFailure> Client::get(const std::string& url, std::uint64_t max_body_bytes,
                                     const BodyReceiver& receive) {
  auto received =
      get(GetRequest{.url = url, .max_body_bytes = max_body_bytes, .range = {}, .on_extent = {}, .go_on = {}}, receive);
  if (!received) return Failure{std::move(received).error()};
  return {};
}

Result<BodyExtent, GetFailure> Client::get(const GetRequest& request, const BodyReceiver& receive) {
  Exchange exchange;
  if (auto prepared = prepare(handle_->curl.get(), exchange, request, receive, handle_->options); !prepared) {
    return Failure{std::move(prepared).error()};
  }
  CURL* curl = handle_->curl.get();
  // Without go_on the transfer blocks, and only the receiver or on_extent returning false can stop
  // it early.
  if (!request.go_on) return conclude(exchange, curl_easy_perform(curl));
  // On the client's own multi handle, so that wake() interrupts a wait for the network.
  CURLM* multi = handle_->multi.get();
  // The easy handle is lent to the multi handle and must be removed again (below) before its next
  // use.
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    return Failure{GetFailure{.description = "builder error: the transfer could not be started"}};
  }
  std::optional<CURLcode> result;
  while (!result) {
    // go_on is checked before each round. Each poll waits at most 1000 ms, and wake() cuts it
    // short, so a stop is noticed within about a second.
    if (!request.go_on()) {
      exchange.stopped_by_receiver = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      // Only the message for this request's own handle ends the loop.
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    }
    if (!result) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  return conclude(exchange, *result);
}

void Client::get_parallel(const ParallelGets& gets) {
  CURLM* multi = handle_->multi.get();
  // Both connection caps equal max_parallel, the same number as the transfers allowed at once.
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(gets.max_parallel));
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(gets.max_parallel));
  // Each transfer keeps its address while it runs: curl's callbacks hold a pointer to its exchange.
  std::list<Running> running;
  // Removes the handle from the multi handle, returns it to the idle pool for later transfers and
  // drops the entry.
  auto end = [&](std::list<Running>::iterator it) {
    curl_multi_remove_handle(multi, it->curl.get());
    handle_->idle.push_back(std::move(it->curl));
    running.erase(it);
  };
  // When go_on turns false, the transfers still running are removed after the loop without their
  // finish callbacks being called.
  while (gets.go_on()) {
    while (running.size() < gets.max_parallel) {
      // Slots are filled until next() has nothing more to give.
      std::optional<Transfer> transfer = gets.next();
      if (!transfer) break;
      EasyHandle curl = handle_->take_parallel_handle();
      // A handle that cannot be made fails only this transfer. The loop goes on with the next one.
      if (!curl) {
        transfer->finish(Failure{GetFailure{.description = "builder error: the HTTP client could not be created"}});
        continue;
      }
      // The entry is placed in the list before prepare(), so the Exchange pointer given to curl is
      // the address that stays put.
      Running& started = running.emplace_back(Running{std::move(curl), std::move(*transfer), {}});
      auto prepared = prepare(started.curl.get(), started.exchange, started.transfer.request, started.transfer.receive,
                              handle_->options);
      // Stores a pointer back to the entry, so that a finished handle can be matched to its
      // Running.
      if (prepared) curl_easy_setopt(started.curl.get(), CURLOPT_PRIVATE, &started);
      if (!prepared || curl_multi_add_handle(multi, started.curl.get()) != CURLM_OK) {
        // finish is moved out before pop_back() destroys the entry, and is called only after the
        // handle is back in the pool.
        auto finish = std::move(started.transfer.finish);
        handle_->idle.push_back(std::move(started.curl));
        running.pop_back();
        finish(prepared ? Failure{GetFailure{.description = "builder error: the transfer could not be started"}}
                        : Failure{std::move(prepared).error()});
      }
    }
    // Nothing running and nothing more to start means every transfer has been finished.
    if (running.empty()) break;
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int left = 0;
    bool slot_freed = false;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      slot_freed = true;
      Running* done = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
      auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return &r == done; });
      auto outcome = conclude(it->exchange, message->data.result);
      // The entry is ended before finish runs, so the callback sees its slot already free and the
      // handle already back in the pool.
      auto finish = std::move(it->transfer.finish);
      end(it);
      finish(std::move(outcome));
    }
    // A freed slot is filled at once: on a distant server every request waits out a round trip, and one
    // spent waiting here for another transfer's data would be one more.
    if (!slot_freed && still_running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  while (!running.empty()) end(running.begin());
}

// Interrupts a curl_multi_poll wait in a stoppable get() or in get_parallel(), so that go_on is
// checked at once.
void Client::wake() { curl_multi_wakeup(handle_->multi.get()); }

// Used by prepare() to build CURLOPT_REDIR_PROTOCOLS_STR.
std::string_view redirect_protocols_for(std::string_view scheme) { return scheme == "https" ? "https" : "http,https"; }

std::string percent_encode_url(std::string_view url) {
  // The authority stays as written: a host is never percent-encoded (curl turns a non-ASCII one into its
  // ASCII form itself).
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  if (authority_end == std::string_view::npos) return std::string(url);

  enum class Part { Path, Query, Fragment } part = Part::Path;
  std::string encoded(url.substr(0, authority_end));
  for (char c : url.substr(authority_end)) {
    // '?' starts the query only from the path. A later '?' and any '?' or '#' inside the fragment
    // stay literal.
    if (c == '?' && part == Part::Path) part = Part::Query;
    if (c == '#' && part != Part::Fragment) part = Part::Fragment;
    auto byte = static_cast<unsigned char>(c);
    // Browsers' sets for each part: besides controls, space and non-ASCII bytes, a few quoting characters.
    bool encode = byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' ||
                  (part == Part::Path && (c == '`' || c == '{' || c == '}')) || (part == Part::Query && c == '\'') ||
                  (part == Part::Fragment && c == '`');
    if (!encode) {
      encoded += c;
      continue;
    }
    // Upper-case hex digits of the byte. Example: a space, 0x20, becomes "%20".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    encoded += '%';
    encoded += kDigits[byte >> 4];
    encoded += kDigits[byte & 0x0f];
  }
  return encoded;
}

// Unlisted codes give "", which describe_status() replaces with "<unknown status code>".
std::string_view standard_reason_phrase(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace quillmere::http
