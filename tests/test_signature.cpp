/*
 * Checks that the patcher takes a manifest only when it carries a valid Ed25519 signature from its
 * configured key and passes the check that it is current. The helpers decode_base64,
 * manifest_signature_verifies and check_manifest_is_current are tested directly against tables of
 * cases. The SignedFetch fixture then drives fetch_manifest, patcher_status and patcher_install
 * against a TestServer that publishes /client/manifest and /client/manifest.sig. SigningKey makes
 * a fresh key for each test, so signatures are made at run time. Refusals are compared as whole
 * error strings, so any change to their wording must be made here too.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "patcher/install.h"
#include "patcher/manifest.h"
#include "patcher/manifest_signature.h"
#include "patcher/status.h"
#include "patcher/verify.h"
#include "support/fake_app.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using testing::FakeApp;
using testing::Release;
using testing::TempDir;
using testing::TestServer;

// Has neither a sequence nor an expiry time, so fetch_manifest takes it once it is signed, but the
// currency check refuses it, as the last test shows. find("2.0") lands on the version, which the
// tampering steps turn into "3.0".
constexpr const char* kManifest =
    R"({"version":"2.0","channel":"live","releasedAt":"2026-12-01","totalSize":0,"files":[]})";

// EVP_EncodeBlock also writes a terminating NUL, which is why one extra byte is reserved and then
// trimmed to the count it returns. For 64 bytes, 4 * ((64 + 2) / 3) + 1 = 89 bytes are reserved
// and 88 characters are kept.
std::string base64(const std::vector<unsigned char>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

// A fresh Ed25519 key pair, as the release tool's signing key would be.
class SigningKey {
 public:
  // Uses the default library context and properties. EXPECT is used because a constructor cannot
  // return early on a failed check.
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) { EXPECT_TRUE(key_); }

  // An Ed25519 public key is 32 raw bytes. length goes in as the buffer size and comes back as the
  // number of bytes written, and the vector is shrunk to that before encoding.
  std::string public_key_base64() const {
    std::vector<unsigned char> raw(32);
    std::size_t length = raw.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length), 1);
    raw.resize(length);
    return base64(raw);
  }

  // Ed25519 signs the whole message in one pass, so the digest is null and EVP_DigestSign is
  // called once rather than through update and final steps. The raw 64 bytes are returned so that
  // tests can flip bits before encoding.
  std::vector<unsigned char> signature_of(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::vector<unsigned char> signature(64);
    std::size_t length = signature.size();
    EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()), 1);
    EXPECT_EQ(EVP_DigestSign(context.get(), signature.data(), &length,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
              1);
    return signature;
  }
  std::string sign(std::string_view message) const { return base64(signature_of(message)); }

 private:
  // Deleter for key_, so the key is freed however the object goes away.
  struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, PkeyFree> key_;
};

// The decoder gets the text and the exact byte count it expects, and returns the bytes or an empty
// result. Every malformed case below must be refused, not repaired.
TEST(DecodeBase64, TakesOnlyCanonicalPaddedTextOfTheExactLength) {
  std::vector<unsigned char> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 200);
  const std::string good = base64(bytes);
  // 64 bytes are 21 full groups of three plus one byte, which makes 22 groups of four characters,
  // the last ending in ==.
  ASSERT_EQ(good.size(), 88u);
  EXPECT_EQ(decode_base64(good, 64), bytes);
  EXPECT_EQ(decode_base64("", 0), std::vector<unsigned char>{});
  // '/' is 63 and 'w' is 48. The top two bits of 'w' complete the byte 0xFF and its four spare
  // bits are zero, so this is the canonical one-byte text. "/x==" below differs only by one set
  // spare bit.
  EXPECT_EQ(decode_base64("/w==", 1), std::vector<unsigned char>{0xFF});

  std::string url_safe = good;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // Without a + or a /, the URL-safe text would equal good and the case would test nothing.
  ASSERT_NE(url_safe, good) << "the sample must hold a + or a /";
  struct Case {
    std::string text;
    std::size_t length;
    const char* what;
  };
  // Each case changes one thing in a valid text. The 63 and 65 cases show that the expected length
  // must match exactly and is not just a bound.
  for (const Case& c : {
           Case{good, 63, "a signature one byte longer than asked"},
           Case{good, 65, "a signature one byte shorter than asked"},
           Case{good.substr(0, 86), 64, "no padding"},
           Case{good + "==", 64, "extra padding"},
           Case{good + "\n", 64, "a line break"},
           Case{" " + good.substr(1), 64, "a blank"},
           Case{good.substr(0, 40) + "=" + good.substr(41), 64, "padding inside"},
           Case{good.substr(0, 40) + "*" + good.substr(41), 64, "a character outside the alphabet"},
           Case{url_safe, 64, "the URL-safe alphabet"},
           Case{good.substr(0, 85) + "B==", 64, "spare bits set in the last character"},
           Case{"/x==", 1, "spare bits set in a one-byte text"},
           Case{std::string(88, '='), 64, "only padding"},
       }) {
    // In the "B==" case, 'B' is 1, so only a spare bit after the final byte is set while the text
    // keeps its length and padding. It must still be refused, because only one bit pattern is
    // accepted for each byte string.
    EXPECT_FALSE(decode_base64(c.text, c.length)) << c.what;
  }
}

// RFC 8032, section 7.1, TEST 2: any conforming signer (the release tool's among them) gives these bytes.
TEST(ManifestSignatureVerifies, AcceptsTheStandardTestVector) {
  // A fixed key and signature over the single byte 0x72. This ties verification to a known answer
  // instead of to this file's own signer.
  const std::string public_key = "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=";
  const std::string signature =
      "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";
  EXPECT_TRUE(manifest_signature_verifies(public_key, "\x72", signature));
  // 0x73 differs from 0x72 only in its lowest bit, so even a one-bit change to the message must be
  // refused.
  EXPECT_FALSE(manifest_signature_verifies(public_key, "\x73", signature));
}

TEST(ManifestSignatureVerifies, OnlyTheKeysSignatureOverTheExactBytes) {
  SigningKey key, other_key;
  const std::string manifest = kManifest;
  const std::string signature = key.sign(manifest);
  EXPECT_TRUE(manifest_signature_verifies(key.public_key_base64(), manifest, signature));

  std::string tampered = manifest;
  // Only the version digit changes, so the length and the JSON stay valid and only the signature
  // can catch the change.
  tampered[tampered.find("2.0")] = '3';
  std::vector<unsigned char> flipped = key.signature_of(manifest);
  // One bit of byte 10 is flipped in an otherwise correct 64-byte signature.
  flipped[10] ^= 0x01;
  EXPECT_FALSE(manifest_signature_verifies(key.public_key_base64(), tampered, signature)) << "tampered byte";
  EXPECT_FALSE(manifest_signature_verifies(key.public_key_base64(), manifest + " ", signature)) << "appended";
  EXPECT_FALSE(manifest_signature_verifies(key.public_key_base64(), manifest, base64(flipped)))
      << "a flipped bit in the signature";
  EXPECT_FALSE(manifest_signature_verifies(key.public_key_base64(), manifest, other_key.sign(manifest)))
      << "signed by another key";
  EXPECT_FALSE(manifest_signature_verifies(other_key.public_key_base64(), manifest, signature))
      << "checked against another key";
  EXPECT_FALSE(manifest_signature_verifies("", manifest, signature)) << "no key";
  // A raw Ed25519 public key is exactly 32 bytes, so well-formed base64 of 31 or 33 bytes must be
  // refused as a key.
  EXPECT_FALSE(manifest_signature_verifies(base64(std::vector<unsigned char>(31, 7)), manifest, signature))
      << "a 31-byte key";
  EXPECT_FALSE(manifest_signature_verifies(base64(std::vector<unsigned char>(33, 7)), manifest, signature))
      << "a 33-byte key";
}

// A content server that publishes kManifest, and a patcher host that holds `key`'s public key.
class SignedFetch : public ::testing::Test {
 protected:
  // Turns the fetch outcome into one string so that tests can compare exact messages. Success
  // gives a marker that never equals an error text.
  std::string fetch_error() {
    auto manifest = fetch_manifest(app_);
    return manifest ? "(no error)" : manifest.error().message();
  }
  std::string signature_url() const { return server_.url("/client/manifest.sig"); }
  // The one message for every signature that is present but wrong, whatever way it is wrong.
  std::string does_not_verify() const {
    return "http error: manifest signature does not verify for url (" + signature_url() + ")";
  }

  // Members are built in declaration order, and app_ reads key_ and server_ in its initializer, so
  // both must stay declared above it.
  SigningKey key_;
  TestServer server_;
  FakeApp app_{server_.base_url(), std::nullopt, key_.public_key_base64()};
};

TEST_F(SignedFetch, AcceptsTheManifestSignedByTheKey) {
  // The published signature may end in LF or CRLF, and all three forms must verify.
  const std::string signature = key_.sign(kManifest);
  for (const std::string& published : {signature, signature + "\n", signature + "\r\n"}) {
    server_.serve("/client/manifest", kManifest);
    server_.serve("/client/manifest.sig", published);
    auto manifest = fetch_manifest(app_);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->version, "2.0");
  }
  // Three passes give three signature requests, so each fetch asks for the signature anew.
  EXPECT_EQ(server_.requests_for("/client/manifest.sig"), 3);
}

// Every bad signature, whatever its shape, gives the same does_not_verify message, so a wrong body
// is never reported as a missing signature.
TEST_F(SignedFetch, RefusesEveryManifestItsKeyDidNotSign) {
  std::string tampered = kManifest;
  tampered[tampered.find("2.0")] = '3';
  SigningKey other_key;
  const std::string good = key_.sign(kManifest);
  struct Case {
    std::string manifest;
    std::string signature;
    const char* what;
  };
  for (const Case& c : {
           // good.substr(0, 86) drops the ==, which leaves 64 bytes in 86 characters. Adding
           // AAAA== makes 92 characters, or 23 groups whose last holds one byte, so 22 * 3 + 1 =
           // 67 bytes.
           Case{tampered, good, "a tampered byte in the manifest"},
           Case{kManifest, other_key.sign(kManifest), "a signature by another key"},
           Case{kManifest, good.substr(0, 84) + "==", "a truncated signature"},
           Case{kManifest, good.substr(0, 86) + "AAAA==", "a signature too long by three bytes"},
           Case{kManifest, std::string(1 << 20, 'A'), "a megabyte of base64"},
           Case{kManifest, good.substr(0, 43) + "!" + good.substr(44), "not base64"},
           Case{kManifest, "<!doctype html><html><body>Welcome to our CDN</body></html>", "an HTML page"},
           Case{kManifest, "", "an empty answer"},
           Case{kManifest, kManifest, "the manifest again"},
       }) {
    server_.serve("/client/manifest", c.manifest);
    server_.serve("/client/manifest.sig", c.signature);
    EXPECT_EQ(fetch_error(), does_not_verify()) << c.what;
  }
}

// The body never ends, so this test can finish only if the fetch stops reading the signature at
// some bound and refuses what it has read.
TEST_F(SignedFetch, AnEndlessSignatureIsCutOffAndRefused) {
  server_.serve("/client/manifest", kManifest);
  server_.handle("/client/manifest.sig", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      const std::string piece(4096, 'A');
      return sink.write(piece.data(), piece.size());
    });
  });
  EXPECT_EQ(fetch_error(), does_not_verify());
}

// A 404 or 503 answer is reported as missing, unlike a wrong body. The status text and URL come
// through from the HTTP layer.
TEST_F(SignedFetch, MissingSignatureIsRefusedAndSaidToBeMissing) {
  server_.serve("/client/manifest", kManifest);
  EXPECT_EQ(fetch_error(),
            "http error: manifest signature missing: HTTP status client error (404 Not Found) for url (" +
                signature_url() + ")");
  // A body is served here, but the 503 status still makes the signature count as missing.
  server_.serve("/client/manifest.sig", "gone", 503);
  EXPECT_EQ(fetch_error(),
            "http error: manifest signature missing: HTTP status server error (503 Service Unavailable) for url (" +
                signature_url() + ")");
}

// The manifest is fetched first, and when that fails the fetch ends before the signature is asked
// for. The message is the same as it is without signing.
TEST_F(SignedFetch, AManifestThatCannotBeFetchedIsReportedAsBeforeWithoutAskingForItsSignature) {
  server_.serve("/client/manifest.sig", key_.sign(kManifest));
  EXPECT_EQ(fetch_error(),
            "http error: HTTP status client error (404 Not Found) for url (" + server_.url("/client/manifest") + ")");
  EXPECT_EQ(server_.requests_for("/client/manifest.sig"), 0);
}

// FakeApp is built without a key, and a junk signature is served to show that it is not even
// requested.
TEST(UnsignedFetch, WithoutAKeyTheSignatureIsNeverAskedFor) {
  TestServer server;
  server.serve("/client/manifest", kManifest);
  server.serve("/client/manifest.sig", "not a signature");
  FakeApp app(server.base_url(), std::nullopt);
  auto manifest = fetch_manifest(app);
  ASSERT_TRUE(manifest) << manifest.error().message();
  EXPECT_EQ(server.requests_for("/client/manifest.sig"), 0);
}

TEST(SignedCommands, StatusAndInstallRefuseATamperedManifestAndTouchNothing) {
  SigningKey key;
  TestServer server;
  TempDir data;
  Release release(server, "3.1");
  const std::string file_path = release.add({.path = "bin/game", .content = "labyrinth"});
  release.publish();
  std::string tampered = release.manifest_json();
  // Signed before the edit, so the signature is valid for the released bytes but not for the bytes
  // served.
  server.serve("/client/manifest.sig", key.sign(tampered));
  tampered[tampered.find("3.1")] = '4';
  server.serve("/client/manifest", tampered);
  FakeApp app(server.base_url(), data.path(), key.public_key_base64());
  const std::string refusal =
      "http error: manifest signature does not verify for url (" + server.url("/client/manifest.sig") + ")";

  // Status succeeds and reports the refusal as its error state, while install fails outright with
  // the same text.
  auto status = patcher_status(app);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(to_json(*status), R"({"state":{"kind":"error","message":)" + to_json_string(refusal) + "}}");

  auto installed = patcher_install(app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message(), refusal);
  // No events, nothing under the data directory and no request for the release's file, so the
  // refusal comes before any download or write.
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
  EXPECT_EQ(server.requests_for(file_path), 0);
}

TEST(ManifestIsCurrent, RefusesWhatWouldGoBackCrossOverOrLastForEver) {
  using std::chrono::seconds;
  const std::chrono::sys_seconds now{seconds{1800086400}};  // 2027-01-16T08:00:00Z
  Manifest base{.version = "2.0", .channel = "live", .released_at = "r"};
  base.files = {{.path = "a/b"}, {.path = "a/B"}, {.path = "b"}};
  base.sequence = 7;
  // One second after now, the nearest expiry that is still taken. "expiring this second" below
  // shows that an expiry equal to now is refused.
  base.expires = now + seconds{1};
  const InstalledRelease live7{"live", 7};
  struct Case {
    const char* what;
    std::function<void(Manifest&)> change;
    std::optional<InstalledRelease> installed;
    bool signed_by_key;
    std::string refusal;  // empty: taken
  };
  for (const Case& c : {
           // The rules shown by these cases are: an equal sequence is taken and only a lower one
           // is refused, and an installed record without a sequence skips the order check. An
           // unsigned manifest may lack both members, but any it has are still checked. Channels
           // and paths compare case-sensitively, so a/b and a/B may coexist.
           Case{"the installed release again", [](Manifest&) {}, live7, true, ""},
           Case{"a later release", [](Manifest& m) { m.sequence = 8; }, live7, true, ""},
           Case{"any channel while nothing is installed", [](Manifest& m) { m.channel = "beta"; }, {}, true, ""},
           Case{"a record from before sequences", [](Manifest& m) { m.sequence = 1; }, InstalledRelease{"live", {}},
                true, ""},
           Case{"unsigned, without either member",
                [](Manifest& m) {
                  m.sequence.reset();
                  m.expires.reset();
                },
                live7, false, ""},
           Case{"an older release", [](Manifest& m) { m.sequence = 6; }, live7, true,
                "http error: the manifest is older than the installed release (sequence 6 < 7)"},
           Case{"an older unsigned release", [](Manifest& m) { m.sequence = 0; }, live7, false,
                "http error: the manifest is older than the installed release (sequence 0 < 7)"},
           Case{"another channel", [](Manifest& m) { m.channel = "Live"; }, live7, true,
                "http error: the manifest is for the channel \"Live\", not \"live\" of the installed release"},
           Case{"expiring this second", [&](Manifest& m) { m.expires = now; }, live7, true,
                "http error: the manifest expired at 2027-01-16T08:00:00Z"},
           Case{"expired a year ago, unsigned",
                [&](Manifest& m) { m.expires = now - std::chrono::days{365}; },
                {},
                false,
                "http error: the manifest expired at 2026-01-16T08:00:00Z"},
           Case{"signed without a sequence",
                [](Manifest& m) { m.sequence.reset(); },
                {},
                true,
                "http error: the signed manifest has no sequence"},
           Case{"signed without an expiry time",
                [](Manifest& m) { m.expires.reset(); },
                {},
                true,
                "http error: the signed manifest has no expiry time"},
           Case{"a path twice",
                [](Manifest& m) { m.files.push_back({.path = "a/b", .sha256 = "other"}); },
                {},
                false,
                "http error: the manifest lists \"a/b\" twice"},
       }) {
    // Each case starts from a fresh copy, so no change leaks into the next case.
    Manifest manifest = base;
    c.change(manifest);
    auto current = check_manifest_is_current(manifest, c.installed, c.signed_by_key, now);
    // An empty refusal means the check must pass.
    EXPECT_EQ(current ? "" : current.error().message(), c.refusal) << c.what;
  }
}

// kManifest lacks both sequence and expiry. fetch_manifest takes it once signed, as the earlier
// tests show, but status also applies the currency check and refuses it, naming the sequence
// first.
TEST_F(SignedFetch, StatusRefusesASignedManifestWithoutSequenceOrExpiry) {
  server_.serve("/client/manifest", kManifest);
  server_.serve("/client/manifest.sig", key_.sign(kManifest));
  auto status = patcher_status(app_);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(to_json(*status),
            R"({"state":{"kind":"error","message":"http error: the signed manifest has no sequence"}})");
}

}  // namespace
}  // namespace quillmere
