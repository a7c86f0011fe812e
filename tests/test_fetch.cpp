/*
 * Tests manifest fetching and the HTTP client against local servers. TestServer serves paths and
 * counts requests, RawServer replies with fixed raw bytes and keeps the last request it received,
 * and closed_port gives a port with no listener. fetch_error turns a base URL into the text of the
 * fetch's error, and http_response builds a raw reply for RawServer. The tests pin the URL
 * building, the wording of each failure kind, the body size and stall limits, range requests,
 * parallel transfers, percent encoding and proxy selection. A ProxyEnvironment must outlive every
 * fetch in its test, because its destructor puts the old variables back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "patcher/http_client.h"
#include "patcher/manifest.h"
#include "support/fake_app.h"
#include "support/held_response.h"
#include "support/raw_server.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using testing::closed_port;
using testing::FakeApp;
using testing::RawServer;
using testing::TestServer;

// A minimal manifest with an empty file list and an unknown "extra" member. The success tests
// expect it to parse, so unknown members are not rejected; "2.0" is the version they check.
constexpr const char* kManifest =
    R"({"version":"2.0","channel":"live","releasedAt":"2026-12-01","totalSize":0,"files":[],"extra":{"a":1}})";

// The app has the given base URL and no key. A fetch that wrongly succeeds returns a marker
// string, so EXPECT_EQ fails with a readable message instead of calling error() on a success.
std::string fetch_error(const std::string& base_url) {
  FakeApp app(base_url, std::nullopt);
  auto manifest = fetch_manifest(app);
  if (manifest) return "(no error)";
  return manifest.error().message();
}

// Content-Length comes from the body, so the body "no" is sent with "Content-Length: 2".
// "Connection: close" makes each RawServer reply end its connection.
std::string http_response(const std::string& status_line, const std::string& body) {
  return status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Every proxy variable cleared for the test, and the old values restored after it.
class ProxyEnvironment {
 public:
  // Each variable that is set is saved before it is unset. Both spellings are listed separately
  // because getenv is case-sensitive on POSIX.
  ProxyEnvironment() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  // Every name is unset first, so a variable added by set() during the test does not survive it.
  // Then only the saved values are put back.
  ~ProxyEnvironment() {
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // The third argument 1 overwrites any value already there.
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

 private:
  static constexpr const char* kNames[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                           "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};
  // Only variables that were set are saved, so one that was unset before the test is unset again
  // afterwards.
  std::vector<std::pair<std::string, std::string>> saved_;
};

// manifest_url strips every trailing slash before appending "/client/manifest", and a path prefix
// such as "/game" is kept.
TEST(ManifestUrl, DropsEveryTrailingSlash) {
  EXPECT_EQ(manifest_url("https://cdn.example"), "https://cdn.example/client/manifest");
  EXPECT_EQ(manifest_url("https://cdn.example//"), "https://cdn.example/client/manifest");
  EXPECT_EQ(manifest_url("https://cdn.example/game/"), "https://cdn.example/game/client/manifest");
}

TEST(FetchManifest, ReadsTheManifestFromTheServer) {
  TestServer server;
  server.serve("/client/manifest", kManifest);
  // "//" is appended so that a real request passes through the trailing slash stripping.
  FakeApp app(server.base_url() + "//", std::nullopt);
  auto manifest = fetch_manifest(app);
  ASSERT_TRUE(manifest) << manifest.error().message();
  EXPECT_EQ(manifest->version, "2.0");
  // Exactly one request reaches the path, so the fetch makes no retry and no second request.
  EXPECT_EQ(server.requests_for("/client/manifest"), 1);
}

TEST(FetchManifest, WithoutBaseUrlMakesNoRequest) {
  // An empty base URL fails with BackendNotConfigured before any network use, which is why no
  // server is set up here.
  FakeApp app("", std::nullopt);
  auto manifest = fetch_manifest(app);
  ASSERT_FALSE(manifest);
  EXPECT_TRUE(manifest.error().is<error::BackendNotConfigured>());
}

TEST(FetchManifest, RefusedConnectionIsASendingError) {
  // The refused connection is reported as a sending error that names the full manifest URL, not
  // just the base.
  std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(fetch_error(base), "http error: error sending request for url (" + base + "/client/manifest)");
}

// Codes 4xx read "client error" and 5xx read "server error", followed by the standard phrase and
// the URL. This holds even for the 503 with an empty body.
TEST(FetchManifest, ErrorStatusesNameCodePhraseAndUrl) {
  TestServer server;
  server.serve("/client/manifest", "gone", 404);
  server.serve("/broken/client/manifest", "oops", 500);
  server.serve("/busy/client/manifest", "", 503);
  EXPECT_EQ(fetch_error(server.base_url()),
            "http error: HTTP status client error (404 Not Found) for url (" + server.url("/client/manifest") + ")");
  EXPECT_EQ(fetch_error(server.url("/broken")),
            "http error: HTTP status server error (500 Internal Server Error) "
            "for url (" +
                server.url("/broken/client/manifest") + ")");
  EXPECT_EQ(fetch_error(server.url("/busy")),
            "http error: HTTP status server error (503 Service Unavailable) "
            "for url (" +
                server.url("/busy/client/manifest") + ")");
}

TEST(FetchManifest, ServersOwnPhraseIsShownWhenItIsNotTheStandardOne) {
  struct Case {
    const char* status_line;
    const char* shown;
  };
  // The server's own phrase is shown when it differs from the standard one. A missing phrase gets
  // the standard one, and an unknown code with an empty phrase shows "<unknown status code>".
  for (const Case& c : {Case{"HTTP/1.1 404 Nowhere To Be Found", "(404 Nowhere To Be Found)"},
                        Case{"HTTP/1.1 404", "(404 Not Found)"}, Case{"HTTP/1.1 599 ", "(599 <unknown status code>)"},
                        Case{"HTTP/1.1 451 Unavailable For Legal Reasons", "(451 Unavailable For Legal Reasons)"}}) {
    // RawServer is used so that the status line goes out exactly as written.
    RawServer server(http_response(c.status_line, "no"));
    std::string message = fetch_error(server.base_url());
    EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("for url (" + server.base_url() + "/client/manifest)")) << message;
  }
}

// Hop N redirects to hop N-1 and hop0 serves the manifest. Starting at hop10 takes ten redirects
// and succeeds; starting at hop11 needs eleven and fails.
TEST(FetchManifest, FollowsTenRedirectsButNotEleven) {
  TestServer server;
  server.serve("/hop0/client/manifest", kManifest);
  for (int hop = 1; hop <= 11; ++hop) {
    std::string next = server.url("/hop" + std::to_string(hop - 1) + "/client/manifest");
    server.handle("/hop" + std::to_string(hop) + "/client/manifest",
                  [next](const httplib::Request&, httplib::Response& response) { response.set_redirect(next); });
  }
  FakeApp ten(server.url("/hop10"), std::nullopt);
  EXPECT_TRUE(fetch_manifest(ten));
  std::string message = fetch_error(server.url("/hop11"));
  // Only the prefix is pinned, so the test does not fix which hop's URL the message names.
  EXPECT_TRUE(message.starts_with("http error: error following redirect for url (" + server.base_url())) << message;
}

TEST(FetchManifest, UnreadableBodiesAreDecodingErrors) {
  TestServer server;
  // An empty body, HTML, truncated JSON, and a manifest lacking "files" all fail to decode. So
  // "files" is required, while "extra" in kManifest is accepted.
  const std::pair<const char*, const char*> bodies[] = {
      {"/empty", ""},
      {"/html", "<!doctype html><html><body>Welcome</body></html>"},
      {"/invalid", "{\"version\":"},
      {"/nofiles", R"({"version":"2.0","channel":"live","releasedAt":"x","totalSize":0})"},
  };
  for (const auto& [prefix, body] : bodies) {
    server.serve(std::string(prefix) + "/client/manifest", body);
    // Decoding errors carry no URL in their message, unlike status and size errors.
    EXPECT_EQ(fetch_error(server.url(prefix)), "http error: error decoding response body") << prefix;
  }
}

TEST(FetchManifest, UnusableBaseUrlIsABuilderError) {
  // An ftp scheme, a non-URL and a bare path each fail while the request is built, before any
  // connection is made.
  for (const char* base : {"ftp://cdn.example", "not a url", "/relative/only"}) {
    EXPECT_TRUE(fetch_error(base).starts_with("http error: builder error")) << base;
  }
}

// The limit is 64 * 1024 * 1024 = 67,108,864 bytes. A body of exactly that size is accepted, and
// one more byte is refused.
TEST(FetchManifest, BodyIsReadUpTo64MiBAndNoFurther) {
  constexpr std::size_t kLimit = 64 * 1024 * 1024;
  std::string padded = kManifest;
  padded.resize(kLimit, ' ');  // white space after the value is still a valid manifest
  {
    RawServer server(http_response("HTTP/1.1 200 OK", padded));
    FakeApp app(server.base_url(), std::nullopt);
    auto manifest = fetch_manifest(app);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->version, "2.0");
  }
  // The body is now 67,108,865 bytes, one over the limit.
  padded += ' ';
  RawServer oversized(http_response("HTTP/1.1 200 OK", padded));
  EXPECT_EQ(fetch_error(oversized.base_url()),
            "http error: manifest larger than 64 MiB for url (" + oversized.base_url() + "/client/manifest)");
}

TEST(FetchManifest, EndlessBodyIsCutOffAtTheLimit) {
  // The reply has no Content-Length and the body never ends. The client has to stop once the limit
  // is passed instead of waiting for the end of the body.
  RawServer server(RawServer::EndlessBody{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"});
  EXPECT_EQ(fetch_error(server.base_url()),
            "http error: manifest larger than 64 MiB for url (" + server.base_url() + "/client/manifest)");
}

// A transfer that receives nothing for the stall limit fails: before the headers as a sending error, in the
// body as a decoding one. The limit is shortened here; the installation's tests wait out the real one.
TEST(HttpClient, StalledTransferFailsWithTheTimeoutDescription) {
  // This server accepts the connection but never sends a byte, so the stall happens before the
  // headers.
  RawServer silent(RawServer::NeverAnswer{});
  // Headers promise 10 bytes, but only the 5 of "half!" arrive before the stall, so the failure
  // falls in the body.
  RawServer half_body(RawServer::ThenStall{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf!"});
  const std::pair<const RawServer*, std::string> cases[] = {
      {&silent, "error sending request for url (" + silent.base_url() + "/file)"},
      {&half_body, "error decoding response body"},
  };
  for (const auto& [server, description] : cases) {
    // With whole_request_timeout off, only the one-second stall limit can end the transfer.
    auto client = http::Client::create({.whole_request_timeout = false, .stall_limit = std::chrono::seconds(1)});
    ASSERT_TRUE(client);
    // The failure's description carries no "http error:" prefix; that prefix belongs to the
    // patcher error's message seen in the fetch tests.
    auto received = client->get(server->base_url() + "/file", 100, [](std::span<const char>) { return true; });
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().description, description);
  }
}

// Checked at this level because the client trusts only the compiled-in roots, so no loopback TLS server can
// stand in for a content server here.
TEST(HttpClient, RedirectsFromHttpsStayOnHttps) {
  // A transfer that starts on https may only be redirected to https, while plain http may go to
  // either scheme.
  EXPECT_EQ(http::redirect_protocols_for("https"), "https");
  EXPECT_EQ(http::redirect_protocols_for("http"), "http,https");
}

TEST(FetchManifest, PlainHttpMayRedirectOnlyToHttpOrHttps) {
  TestServer server;
  // A redirect to ftp leaves both allowed schemes, so following it fails.
  server.handle("/client/manifest", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("ftp://127.0.0.1/client/manifest");
  });
  std::string message = fetch_error(server.base_url());
  EXPECT_TRUE(message.starts_with("http error: error following redirect for url (")) << message;
}

TEST(HttpClient, PercentEncodesWhatABrowserWould) {
  struct Case {
    const char* url;
    const char* sent;
  };
  // Spaces, control bytes and bytes from 0x80 up become uppercase %XX, while existing % sequences
  // stay as they are, even invalid ones. The path encodes " < > ` { } but keeps | ^ [ ] and
  // sub-delimiters. The query encodes space and ' but keeps ` { }, and the fragment encodes space
  // and ` but keeps '. The host is left unchanged, and input without a path or not parsable as a
  // URL passes through.
  for (const Case& c : {
           Case{"https://cdn.example/files/a b.pak", "https://cdn.example/files/a%20b.pak"},
           Case{"https://cdn.example/caf\xC3\xA9/\x7F\x01\t", "https://cdn.example/caf%C3%A9/%7F%01%09"},
           Case{"https://cdn.example/a%20b/%zz/100%", "https://cdn.example/a%20b/%zz/100%"},
           Case{"https://cdn.example/p\"<>`{}|^[]@!$&'()*+,;=:~",
                "https://cdn.example/p%22%3C%3E%60%7B%7D|^[]@!$&'()*+,;=:~"},
           Case{"https://cdn.example/p?q=a b&r='`{}'", "https://cdn.example/p?q=a%20b&r=%27`{}%27"},
           Case{"https://cdn.example/p?q#f r`'?#", "https://cdn.example/p?q#f%20r%60'?#"},
           Case{"https://user@b\xC3\xBC"
                "cher.example:8443/x y",
                "https://user@b\xC3\xBC"
                "cher.example:8443/x%20y"},
           Case{"https://cdn.example", "https://cdn.example"},
           Case{"not a url", "not a url"},
       }) {
    EXPECT_EQ(http::percent_encode_url(c.url), c.sent) << c.url;
  }
}

// The extent is set only on success. body gathers every chunk the receiver saw, and failure stays
// default-constructed unless the GET failed.
struct RangeOutcome {
  std::optional<http::BodyExtent> extent;  // none: the GET failed
  std::string body;
  http::GetFailure failure;
};

// Each call uses a fresh client with default options and a body limit of 1 << 20 = 1,048,576
// bytes. A client that cannot be created is reported as a failure with its error as the
// description.
RangeOutcome get_range(const std::string& url, http::ByteRange range) {
  auto client = http::Client::create({});
  if (!client) return {.failure = {.description = client.error()}};
  RangeOutcome outcome;
  auto received =
      client->get({.url = url, .max_body_bytes = 1 << 20, .range = range}, [&](std::span<const char> bytes) {
        outcome.body.append(bytes.data(), bytes.size());
        return true;
      });
  if (received) outcome.extent = *received;
  else outcome.failure = received.error();
  return outcome;
}

// ByteRange is {first, last}, and last is inclusive: {2, 4} gives "234", {9, 9} gives "9", and no
// last means to the end.
TEST(HttpRange, ARealServerSendsExactlyTheRangeAskedFor) {
  TestServer server;
  server.serve("/file", "0123456789");
  struct Case {
    http::ByteRange range;
    const char* body;
  };
  for (const Case& c : {Case{{3, std::nullopt}, "3456789"}, Case{{2, 4}, "234"}, Case{{0, std::nullopt}, "0123456789"},
                        Case{{9, 9}, "9"}}) {
    auto outcome = get_range(server.url("/file"), c.range);
    ASSERT_EQ(outcome.extent, http::BodyExtent::Range) << c.body << ": " << outcome.failure.description;
    EXPECT_EQ(outcome.body, c.body);
  }
  // Starting at byte 20 of a 10-byte resource gets a 416, reported with range_refused set and no
  // extent.
  auto beyond = get_range(server.url("/file"), {20, std::nullopt});
  EXPECT_FALSE(beyond.extent);
  EXPECT_TRUE(beyond.failure.range_refused);
  EXPECT_EQ(beyond.failure.description,
            "HTTP status client error (416 Range Not Satisfiable) for url (" + server.url("/file") + ")");
}

// Every answer a server might give to "Range: bytes=3-" (or "bytes=2-4") for a resource of ten bytes: only a 206
// that names exactly that range and carries exactly its bytes is a range; a 200 is the whole resource.
TEST(HttpRange, OnlyAnAnswerNamingTheExactRangeIsTakenAsIt) {
  constexpr auto kDecoding = "error decoding response body";
  struct Case {
    const char* name;
    http::ByteRange range;
    std::string response;
    std::optional<http::BodyExtent> extent;
    const char* body_or_failure;
    bool range_refused;
  };
  // partial builds a 206 reply with the given Content-Range and a Content-Length that matches the
  // body.
  auto partial = [](const std::string& content_range, const std::string& body) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: " + content_range +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  };
  // Accepted answers: a "*" total, an upper-case unit, and an end cut to the last byte ({2, 40}
  // answered "2-9/10"). A wrong start or end, a total below the end, a garbled header, several
  // ranges, a missing Content-Range, or a length unlike the range's are refused. A body that
  // merely ends short is a decoding failure without range_refused, because its headers matched.
  const Case cases[] = {
      {"exact", {3}, partial("bytes 3-9/10", "3456789"), http::BodyExtent::Range, "3456789", false},
      {"unknown total", {3}, partial("bytes 3-9/*", "3456789"), http::BodyExtent::Range, "3456789", false},
      {"upper-case unit", {2, 4}, partial("BYTES 2-4/10", "234"), http::BodyExtent::Range, "234", false},
      {"end held at the last byte",
       {2, 40},
       partial("bytes 2-9/10", "23456789"),
       http::BodyExtent::Range,
       "23456789",
       false},
      {"whole resource",
       {3},
       http_response("HTTP/1.1 200 OK", "0123456789"),
       http::BodyExtent::Whole,
       "0123456789",
       false},
      {"other start", {3}, partial("bytes 0-9/10", "0123456789"), std::nullopt, kDecoding, true},
      {"stops short", {3}, partial("bytes 3-8/10", "345678"), std::nullopt, kDecoding, true},
      {"runs past the end asked for", {2, 4}, partial("bytes 2-9/10", "23456789"), std::nullopt, kDecoding, true},
      {"end beyond the total", {3}, partial("bytes 3-9/5", "3456789"), std::nullopt, kDecoding, true},
      {"garbled", {3}, partial("bytes 3-x/10", "3456789"), std::nullopt, kDecoding, true},
      {"several ranges", {3}, partial("bytes 3-5,7-9/10", "345789"), std::nullopt, kDecoding, true},
      {"no Content-Range",
       {3},
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 7\r\nConnection: close\r\n\r\n3456789",
       std::nullopt,
       kDecoding,
       true},
      {"more bytes than the range",
       {3},
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 3-9/10\r\nContent-Length: 9\r\n"
       "Connection: close\r\n\r\n345678999",
       std::nullopt,
       kDecoding,
       true},
      {"fewer bytes than the range",
       {3},
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 3-9/10\r\nConnection: close\r\n\r\n3456",
       std::nullopt,
       kDecoding,
       false},
  };
  for (const Case& c : cases) {
    RawServer server(c.response);
    auto outcome = get_range(server.base_url() + "/file", c.range);
    EXPECT_EQ(outcome.extent, c.extent) << c.name << ": " << outcome.failure.description;
    // On success the body is compared, and on failure the description.
    EXPECT_EQ(outcome.extent ? outcome.body : outcome.failure.description, c.body_or_failure) << c.name;
    EXPECT_EQ(outcome.failure.range_refused, c.range_refused) << c.name;
    // Builds the header line that must appear, e.g. {2, 4} gives "\r\nRange: bytes=2-4\r\n".
    // Appending "\r\n" to the request lets a header at its very end still match.
    std::string asked = "\r\nRange: bytes=" + std::to_string(c.range.first) + "-" +
                        (c.range.last ? std::to_string(*c.range.last) : "") + "\r\n";
    EXPECT_NE((server.last_request() + "\r\n").find(asked), std::string::npos) << c.name << server.last_request();
  }
}

// The server ignores the range and answers 200, so on_extent is told Whole before any body chunk.
// Returning false ends the GET as a failure marked stopped_by_receiver, and the body receiver is
// never called.
TEST(HttpRange, TheExtentIsToldBeforeTheBodyAndMayStopIt) {
  RawServer server(http_response("HTTP/1.1 200 OK", "0123456789"));
  auto client = http::Client::create({});
  ASSERT_TRUE(client);
  std::vector<std::string> seen;
  auto received = client->get({.url = server.base_url() + "/file",
                               .max_body_bytes = 100,
                               .range = http::ByteRange{3},
                               .on_extent =
                                   [&](http::BodyExtent extent) {
                                     seen.push_back(extent == http::BodyExtent::Whole ? "whole" : "range");
                                     return false;
                                   }},
                              [&](std::span<const char>) {
                                seen.push_back("body");
                                return true;
                              });
  ASSERT_FALSE(received);
  EXPECT_TRUE(received.error().stopped_by_receiver);
  EXPECT_EQ(seen, std::vector<std::string>{"whole"});
}

TEST(HttpRange, ARequestWithoutARangeSendsNoRangeHeaderOnAReusedClient) {
  TestServer server;
  server.serve("/file", "0123456789");
  std::vector<std::string> ranges;
  // Records each request's Range header, which is empty when the header is absent.
  server.handle("/file", [&](const httplib::Request& request, httplib::Response& response) {
    ranges.push_back(request.get_header_value("Range"));
    response.set_content("0123456789", "application/octet-stream");
  });
  auto client = http::Client::create({});
  ASSERT_TRUE(client);
  std::string body;
  auto keep = [&](std::span<const char> bytes) {
    body.append(bytes.data(), bytes.size());
    return true;
  };
  ASSERT_TRUE(client->get({.url = server.url("/file"), .max_body_bytes = 100, .range = http::ByteRange{4}}, keep));
  ASSERT_TRUE(client->get(server.url("/file"), 100, keep));
  // The first GET gives "456789" from byte 4, and the second gives the whole resource. Together
  // they make the expected string.
  EXPECT_EQ(body, "4567890123456789");
  // The second GET on the same client sends no Range, so the earlier range is not carried over.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=4-", ""}));
}

// At most two transfers run at once. The 404 and the ftp URL that cannot be built each get their
// own failure, and they disturb neither neighbour; failed transfers receive no body bytes.
TEST(HttpParallel, EveryTransferIsToldItsOwnOutcome) {
  TestServer server;
  server.serve("/a", "alpha");
  server.serve("/b", "bravo");
  auto client = http::Client::create({});
  ASSERT_TRUE(client);
  const std::vector<std::string> urls = {server.url("/a"), server.url("/missing"), "ftp://127.0.0.1/x",
                                         server.url("/b")};
  std::vector<std::string> bodies(urls.size()), outcomes(urls.size());
  std::size_t started = 0;
  client->get_parallel({.max_parallel = 2,
                        .next = [&]() -> std::optional<http::Transfer> {
                          if (started == urls.size()) return std::nullopt;
                          // i is captured by value, so each transfer's callbacks keep writing to
                          // their own slot after started moves on.
                          std::size_t i = started++;
                          return http::Transfer{
                              {.url = urls[i], .max_body_bytes = 100, .range = {}, .on_extent = {}, .go_on = {}},
                              [&, i](std::span<const char> bytes) {
                                bodies[i].append(bytes.data(), bytes.size());
                                return true;
                              },
                              [&, i](Result<http::BodyExtent, http::GetFailure> outcome) {
                                outcomes[i] = outcome ? "ok" : outcome.error().description;
                              }};
                        },
                        .go_on = [] { return true; }});
  EXPECT_EQ(bodies, (std::vector<std::string>{"alpha", "", "", "bravo"}));
  EXPECT_EQ(outcomes[0], "ok");
  EXPECT_EQ(outcomes[1], "HTTP status client error (404 Not Found) for url (" + server.url("/missing") + ")");
  EXPECT_TRUE(outcomes[2].starts_with("builder error")) << outcomes[2];
  EXPECT_EQ(outcomes[3], "ok");
}

// When the caller stops the run, transfers still waiting on their server are dropped at once, without an outcome.
TEST(HttpParallel, StoppingDropsWhatStillRuns) {
  TestServer server;
  testing::HeldResponse held("late");
  server.handle("/held", held.handler());
  server.serve("/quick", "quick");
  auto client = http::Client::create({});
  ASSERT_TRUE(client);
  std::vector<std::string> told;
  bool stop = false;
  std::vector<std::string> paths = {"/held", "/quick"};
  client->get_parallel(
      {.max_parallel = 2,
       .next = [&]() -> std::optional<http::Transfer> {
         if (paths.empty()) return std::nullopt;
         std::string path = paths.front();
         // Transfers are handed out in list order, so /held starts first.
         paths.erase(paths.begin());
         return http::Transfer{
             {.url = server.url(path), .max_body_bytes = 100, .range = {}, .on_extent = {}, .go_on = {}},
             [](std::span<const char>) { return true; },
             [&, path](Result<http::BodyExtent, http::GetFailure>) {
               told.push_back(path);
               stop = true;
             }};
       },
       .go_on = [&] { return !stop; }});
  EXPECT_EQ(told, std::vector<std::string>{"/quick"});
  EXPECT_TRUE(held.wait_for_request(std::chrono::seconds(1)));
}

// The request line uses HTTP/1.1 with only the path, and none of the listed headers appear.
TEST(FetchManifest, SendsNoHeadersOfItsOwnOverHttp11) {
  RawServer server(http_response("HTTP/1.1 200 OK", kManifest));
  FakeApp app(server.base_url(), std::nullopt);
  ASSERT_TRUE(fetch_manifest(app));
  std::string request = server.last_request();
  EXPECT_TRUE(request.starts_with("GET /client/manifest HTTP/1.1\r\n")) << request;
  for (const char* header : {"User-Agent", "Cookie", "Authorization", "Accept-Encoding"}) {
    EXPECT_EQ(request.find(header), std::string::npos) << request;
  }
}

// A fresh ProxyEnvironment each round keeps one variable from leaking into the next. The content
// host ends in ".invalid", which never resolves, so success shows the request went through the
// proxy; it carries the absolute URL in its request line.
TEST(FetchManifest, TakesProxiesFromEitherCaseOfTheVariables) {
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    ProxyEnvironment environment;
    RawServer proxy(http_response("HTTP/1.1 200 OK", kManifest));
    environment.set(variable, proxy.base_url());
    FakeApp app("http://content.invalid/", std::nullopt);
    auto manifest = fetch_manifest(app);
    ASSERT_TRUE(manifest) << variable << ": " << manifest.error().message();
    EXPECT_TRUE(proxy.last_request().starts_with("GET http://content.invalid/client/manifest HTTP/1.1"))
        << proxy.last_request();
  }
}

TEST(FetchManifest, NoProxyBypassesTheProxy) {
  ProxyEnvironment environment;
  RawServer proxy(http_response("HTTP/1.1 200 OK", kManifest));
  TestServer direct;
  direct.serve("/client/manifest", kManifest);
  environment.set("HTTP_PROXY", proxy.base_url());
  environment.set("NO_PROXY", "127.0.0.1");
  FakeApp app(direct.base_url(), std::nullopt);
  ASSERT_TRUE(fetch_manifest(app));
  EXPECT_EQ(direct.requests_for("/client/manifest"), 1);
  EXPECT_EQ(proxy.last_request(), "");
}

}  // namespace
}  // namespace quillmere
