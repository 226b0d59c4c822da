// The certificate rules of every system on certificates written here byte by byte: what the
// reader takes from the DER, which names and addresses a certificate names, which keys and
// signatures are strong enough, and the order in which a chain's faults are reported.
#include "exchange/transport/certificate_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failures.h"
#include "exchange/transport/key_pins.h"
#include "tests/support/skip.h"

namespace ioswitch {
namespace {

// A DER element of this tag around these contents.
std::string der(unsigned char tag, const std::string& contents) {
  // DER demands the shortest form of the length: below 0x80 the length byte stands alone, up to
  // 0xFF it follows 0x81, and beyond that two bytes, high one first, follow 0x82. Contents of 300
  // bytes (0x012C) give 82 01 2C. Two bytes hold at most 65535, so longer contents must not be
  // passed in.
  std::string out(1, static_cast<char>(tag));
  const std::size_t size = contents.size();
  if (size < 0x80) {
    out += static_cast<char>(size);
  } else if (size < 0x100) {
    out += "\x81";
    out += static_cast<char>(size);
  } else {
    out += "\x82";
    out += static_cast<char>(size >> 8);
    out += static_cast<char>(size & 0xFF);
  }
  return out + contents;
}
std::string sequence(const std::string& contents) { return der(0x30, contents); }
std::string oid(const std::string& contents) { return der(0x06, contents); }

const std::string kRsaOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";
const std::string kEcOid = "\x2A\x86\x48\xCE\x3D\x02\x01";
const std::string kP256 = "\x2A\x86\x48\xCE\x3D\x03\x01\x07";
// The length is given because the bytes include zeros, at which a string built from the bare
// literal would end. The "\x05\x00" parameters below need their length of 2 for the same reason.
const std::string kLoopback("\x7F\x00\x00\x01", 4);
const std::string kSha256WithRsa = sequence(oid("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B") + std::string("\x05\x00", 2));
const std::string kSha1WithRsa = sequence(oid("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05") + std::string("\x05\x00", 2));

// An RSA key whose modulus has `bits` bits (the top one set), as its SubjectPublicKeyInfo.
std::string rsa_key(std::size_t bits) {
  std::string modulus(1, '\0');  // the sign byte before a top bit that is set
  // Puts the top bit at its place in the first byte. For 2048 bits, 2047 % 8 is 7, which gives
  // 0x80, then 255 more bytes, and the sign byte stays. For 2047 bits the first byte is 0x40 and
  // the sign byte is erased below, since DER allows no needless leading zero. `bits` must be at
  // least 1.
  modulus += static_cast<char>(1 << ((bits - 1) % 8));
  modulus += std::string((bits - 1) / 8, '\x55');
  if ((bits - 1) % 8 != 7) modulus.erase(0, 1);
  const std::string key = sequence(der(0x02, modulus) + der(0x02, "\x01\x00\x01"));
  return sequence(sequence(oid(kRsaOid) + std::string("\x05\x00", 2)) + der(0x03, std::string(1, '\0') + key));
}

// An EC key of a field of `bytes` bytes, its point uncompressed.
std::string ec_key(std::size_t bytes) {
  // The curve's OID is the same for every size, so keys made here differ in the length of their
  // point alone. The zero byte in front is the bit string's count of unused bits, and the point is
  // 0x04 followed by X and Y of `bytes` bytes each.
  return sequence(sequence(oid(kEcOid) + oid(kP256)) +
                  der(0x03, std::string(1, '\0') + "\x04" + std::string(2 * bytes, '\x11')));
}

std::string name(const std::string& common_name) {
  return sequence(der(0x31, sequence(oid("\x55\x04\x03") + der(0x0C, common_name))));
}

// The parts of a certificate that the tests vary. The defaults make a leaf for localhost that
// passes the rules, so a test changes just the part whose fault it wants to see. Key, signature,
// subject and issuer are already whole DER elements and are copied into the certificate unchanged.
struct Made {
  std::string key = ec_key(32);
  std::string signature = kSha256WithRsa;
  std::string subject = name("device");
  std::string issuer = name("House-CA");
  // The subjectAltName's entries, each a whole GeneralName; none: no such extension.
  std::vector<std::string> alternative_names = {der(0x82, "localhost")};
  bool second_alternative_names = false;
};

std::string certificate(const Made& made) {
  std::string names;
  for (const std::string& entry : made.alternative_names) names += entry;
  const std::string alternative = sequence(oid("\x55\x1D\x11") + der(0x04, sequence(names)));
  // This other extension is always present, so the extension list is not empty when the
  // alternative names are left out, and the reader has to pass over an extension before it finds
  // them.
  std::string extensions = sequence(oid("\x55\x1D\x13") + der(0x04, sequence("")));
  if (!made.alternative_names.empty()) extensions += alternative;
  if (made.second_alternative_names) extensions += alternative;
  const std::string validity = sequence(der(0x17, "250101000000Z") + der(0x17, "350101000000Z"));
  // The order of the fields is fixed by X.509: version, serial number, signature algorithm,
  // issuer, validity, subject, key, extensions. The signature algorithm appears here and again
  // outside the signed part, both times from made.signature, so the two agree.
  const std::string tbs = sequence(der(0xA0, der(0x02, "\x02")) + der(0x02, "\x01") + made.signature + made.issuer +
                                   validity + made.subject + made.key + der(0xA3, sequence(extensions)));
  // The signature's value is just zero bytes and verifies under no key. That is enough here,
  // because the tests hand the outcome of the system's own check to check_chain as a ChainVerdict.
  return sequence(tbs + made.signature + der(0x03, std::string(9, '\0')));
}

TEST(CertificateFields, TheReaderTakesKeySignatureNamesAndAlternativeNames) {
  Made made;
  // The tag tells the kinds of entry apart: 0x82 is a DNS name, 0x86 a URI and 0x87 an address in
  // raw bytes. The URI must turn up in neither list, and the DNS names must keep their order
  // around it.
  made.alternative_names = {der(0x82, "localhost"), der(0x86, "https://device/"), der(0x87, kLoopback),
                            der(0x82, "*.example.test")};
  // The names and addresses read are views into these bytes, so the string has to outlive the
  // fields. Passing the temporary result of certificate() straight to the reader would leave them
  // dangling.
  const std::string bytes = certificate(made);
  const auto fields = read_certificate(bytes);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->public_key_info, made.key);
  EXPECT_EQ(fields->signature_algorithm, kSha256WithRsa);
  EXPECT_EQ(fields->subject, made.subject);
  EXPECT_EQ(fields->issuer, made.issuer);
  EXPECT_TRUE(fields->has_alternative_names);
  EXPECT_EQ(fields->dns_names, (std::vector<std::string_view>{"localhost", "*.example.test"}));
  EXPECT_EQ(fields->ip_addresses, std::vector<std::string_view>{kLoopback});

  made.alternative_names.clear();
  const std::string without = certificate(made);
  const auto no_names = read_certificate(without);
  ASSERT_TRUE(no_names);
  EXPECT_FALSE(no_names->has_alternative_names);
  EXPECT_TRUE(no_names->dns_names.empty());
}

TEST(CertificateFields, BytesThatAreNoCertificateAreRefused) {
  Made twice;
  twice.second_alternative_names = true;
  const std::string whole = certificate(Made{});
  // A length in the long form where the short one would do.
  const std::string long_form = std::string("\x30\x81\x05", 3) + std::string(5, '\x02');
  // In turn: the alternative names given twice, the last byte cut off, a byte too many after the
  // end, no bytes at all, the needlessly long length, and a sequence that lacks the parts of a
  // certificate.
  for (const std::string& bytes : {certificate(twice), whole.substr(0, whole.size() - 1), whole + '\0', std::string(),
                                   long_form, sequence(sequence(""))})
    EXPECT_FALSE(read_certificate(bytes)) << ::testing::PrintToString(bytes);
}

TEST(CertificateRules, NamesAndAddressesByTheAlternativeNamesAlone) {
  struct Case {
    std::vector<std::string> entries;
    std::string host;
    // Says how the host is to be taken: as an address it is compared with the 0x87 entries, as a
    // name with the 0x82 entries, never across the two.
    bool address;
    bool named;
  };
  const std::string v4 = der(0x87, kLoopback);
  const std::string v6 = der(0x87, std::string(15, '\0') + "\x01");
  const std::string wild = der(0x82, "*.example.test");
  const Case cases[] = {
      {{der(0x82, "localhost")}, "localhost", false, true},
      {{der(0x82, "LocalHost")}, "localHOST", false, true},
      {{der(0x82, "localhost")}, "localhost.example", false, false},
      {{der(0x82, "localhost")}, "", false, false},
      {{wild}, "device.example.test", false, true},
      {{wild}, "xn--bcher-kva.example.test", false, true},
      {{wild}, "DEVICE.Example.Test", false, true},
      {{wild}, "a.device.example.test", false, false},
      {{wild}, "example.test", false, false},
      {{wild}, ".example.test", false, false},
      {{der(0x82, "*.com")}, "example.com", false, false},
      {{der(0x82, "*.test")}, "example.test", false, false},
      {{der(0x82, "f*.example.test")}, "foo.example.test", false, false},
      {{der(0x82, "*oo.example.test")}, "foo.example.test", false, false},
      {{der(0x82, "foo.*.test")}, "foo.example.test", false, false},
      {{der(0x82, "*.*.test")}, "foo.example.test", false, false},
      {{der(0x82, "*")}, "localhost", false, false},
      {{v4, der(0x82, "other")}, "localhost", false, false},
      {{v4}, "127.0.0.1", true, true},
      {{v4}, "127.0.0.2", true, false},
      {{v4}, "127.0.0.1", false, false},
      {{der(0x82, "127.0.0.1"), der(0x82, "*.0.0.1")}, "127.0.0.1", true, false},
      {{v6}, "0:0:0:0:0:0:0:1", true, true},
      {{v6}, "::1", true, true},
      {{v4}, "0:0:0:0:0:0:0:1", true, false},
      {{v6}, "127.0.0.1", true, false},
      {{der(0x82, "::1")}, "0:0:0:0:0:0:0:1", true, false},
      {{}, "localhost", false, false},
  };
  for (const Case& c : cases) {
    Made made;
    made.alternative_names = c.entries;
    const std::string bytes = certificate(made);
    const auto fields = read_certificate(bytes);
    ASSERT_TRUE(fields);
    EXPECT_EQ(names_host(*fields, c.host, c.address), c.named)
        << c.host << (c.address ? " (address)" : "") << " among " << ::testing::PrintToString(c.entries);
  }
}

TEST(CertificateRules, KeysOfOpenSslsSecurityLevel2) {
  EXPECT_TRUE(key_strong_enough(rsa_key(2048)));
  EXPECT_TRUE(key_strong_enough(rsa_key(4096)));
  EXPECT_TRUE(key_strong_enough(rsa_key(3000)));
  // One bit below the limit. This modulus takes 256 bytes without its sign byte, just like that of
  // 2048 bits, so a rule that counted bytes instead of bits would let it through.
  EXPECT_FALSE(key_strong_enough(rsa_key(2047)));
  EXPECT_FALSE(key_strong_enough(rsa_key(1024)));
  EXPECT_TRUE(key_strong_enough(ec_key(32)));
  // 28 bytes, a field of 224 bits, is the smallest size accepted here; the 24 bytes below, 192
  // bits, are refused.
  EXPECT_TRUE(key_strong_enough(ec_key(28)));
  EXPECT_TRUE(key_strong_enough(ec_key(66)));
  EXPECT_FALSE(key_strong_enough(ec_key(24)));
  // A compressed point carries X alone, so its 32 bytes are the full size of the field. Halving
  // them as for an uncompressed point would give 16 bytes and refuse a good key.
  const std::string compressed =
      sequence(sequence(oid(kEcOid) + oid(kP256)) + der(0x03, std::string(1, '\0') + "\x02" + std::string(32, '\x11')));
  EXPECT_TRUE(key_strong_enough(compressed));
  EXPECT_TRUE(key_strong_enough(sequence(sequence(oid("\x2B\x65\x70")) + der(0x03, std::string(33, '\0')))));
  // An algorithm the rules do not know, and a key whose bit string has unused bits.
  EXPECT_FALSE(key_strong_enough(sequence(sequence(oid("\x2B\x65\x6E")) + der(0x03, std::string(33, '\0')))));
  std::string unused = rsa_key(2048);
  // The bit string starts 03 82 followed by two length bytes, so its count of unused bits is at
  // offset 4. The rest of the key stays as strong as the 2048-bit key accepted above.
  unused[unused.find(std::string("\x03\x82", 2)) + 4] = 1;
  EXPECT_FALSE(key_strong_enough(unused));
}

TEST(CertificateRules, SignaturesWithoutMd5OrSha1) {
  const std::string pss = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A";
  const std::string sha256 = sequence(oid("\x60\x86\x48\x01\x65\x03\x04\x02\x01"));
  const std::string sha1 = sequence(oid("\x2B\x0E\x03\x02\x1A"));
  EXPECT_TRUE(signature_strong_enough(kSha256WithRsa));
  EXPECT_TRUE(signature_strong_enough(sequence(oid("\x2A\x86\x48\xCE\x3D\x04\x03\x02"))));  // ecdsa-with-SHA256
  // In RSA-PSS the hash is named in the parameters, not by the algorithm's OID, so the rule has to
  // look inside them. The SHA-1 case below differs from this one in that hash alone.
  EXPECT_TRUE(signature_strong_enough(sequence(oid(pss) + sequence(der(0xA0, sha256)))));
  EXPECT_FALSE(signature_strong_enough(kSha1WithRsa));
  EXPECT_FALSE(
      signature_strong_enough(sequence(oid("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x04") + std::string("\x05\x00", 2))));
  EXPECT_FALSE(signature_strong_enough(sequence(oid("\x2A\x86\x48\xCE\x3D\x04\x01"))));  // ecdsa-with-SHA1
  EXPECT_FALSE(signature_strong_enough(sequence(oid(pss) + sequence(der(0xA0, sha1)))));
  // RSA-PSS without a hash named: SHA-1.
  EXPECT_FALSE(signature_strong_enough(sequence(oid(pss) + sequence(""))));
}

// The report of the chain's check; empty when it passes.
std::string report_of(const std::vector<Made>& chain, const std::string& host, bool address, ChainVerdict verdict) {
  std::vector<std::string> bytes;
  // The whole vector is filled before views of it are taken, as a later push_back could move the
  // strings and invalidate them.
  for (const Made& made : chain) bytes.push_back(certificate(made));
  TlsSettings settings;
  settings.host = host;
  settings.host_is_address = address;
  try {
    check_chain(std::vector<std::string_view>(bytes.begin(), bytes.end()), settings, verdict);
  } catch (const ETLSError& failure) {
    return to_utf8(failure.message());
  }
  return "";
}

TEST(CertificateRules, AChainsFaultsInTheirOrder) {
  const std::string untrusted =
      "TLS-Zertifikat nicht vertrauensw\u00FCrdig: Es stammt von keiner vertrauensw\u00FCrdigen Stelle.";
  const std::string expired = "TLS-Zertifikat abgelaufen oder noch nicht g\u00FCltig.";
  const std::string not_localhost = "TLS-Zertifikat gilt nicht f\u00FCr localhost.";
  Made leaf;
  Made anchor;
  // With subject and issuer equal the anchor counts as its own issuer, which is what excuses the
  // SHA-1 signature of old_anchor. The intermediate copied from it gets another subject and so
  // loses that excuse, even as the last of the chain.
  anchor.subject = anchor.issuer;
  anchor.alternative_names.clear();
  Made intermediate = anchor;
  intermediate.subject = name("House-Intermediate");
  Made weak_leaf = leaf;
  weak_leaf.key = rsa_key(1024);
  // The leaf now has two faults, and its case adds a third by the verdict kOutOfDate, so the one
  // report shows which fault comes first.
  weak_leaf.alternative_names = {der(0x82, "other")};
  Made old_anchor = anchor;
  old_anchor.signature = kSha1WithRsa;
  Made old_intermediate = intermediate;
  old_intermediate.signature = kSha1WithRsa;
  Made weak_anchor = anchor;
  weak_anchor.key = rsa_key(1024);
  Made cn_only = leaf;
  cn_only.subject = name("localhost");
  cn_only.alternative_names.clear();
  struct Case {
    const char* what;
    std::vector<Made> chain;
    std::string host;
    ChainVerdict verdict;
    std::string report;
  };
  // Lack of trust and weak keys or signatures come first and share one report, then the name, then
  // the dates. The verdict kTrusted does not settle the matter: an empty chain or a weak anchor
  // key is still refused. A kNameRefused verdict is reported even though the leaf does name
  // localhost.
  const Case cases[] = {
      {"a good chain", {leaf, intermediate, anchor}, "localhost", ChainVerdict::kTrusted, ""},
      {"the system's refusal", {leaf, anchor}, "localhost", ChainVerdict::kUntrusted, untrusted},
      {"no chain", {}, "localhost", ChainVerdict::kTrusted, untrusted},
      {"a weak key before a wrong name", {weak_leaf, anchor}, "localhost", ChainVerdict::kOutOfDate, untrusted},
      {"the anchor's own SHA-1 signature", {leaf, old_anchor}, "localhost", ChainVerdict::kTrusted, ""},
      {"an intermediate signed with SHA-1",
       {leaf, old_intermediate, anchor},
       "localhost",
       ChainVerdict::kTrusted,
       untrusted},
      {"a SHA-1 anchor that is not its own issuer",
       {leaf, old_intermediate},
       "localhost",
       ChainVerdict::kTrusted,
       untrusted},
      {"the anchor's weak key", {leaf, weak_anchor}, "localhost", ChainVerdict::kTrusted, untrusted},
      {"a CN without alternative names", {cn_only, anchor}, "localhost", ChainVerdict::kTrusted, not_localhost},
      {"the system's name check", {leaf, anchor}, "localhost", ChainVerdict::kNameRefused, not_localhost},
      {"a wrong name before the dates",
       {leaf, anchor},
       "other",
       ChainVerdict::kOutOfDate,
       "TLS-Zertifikat gilt nicht f\u00FCr other."},
      {"the dates", {leaf, anchor}, "localhost", ChainVerdict::kOutOfDate, expired},
  };
  for (const Case& c : cases) EXPECT_EQ(report_of(c.chain, c.host, false, c.verdict), c.report) << c.what;
}

TEST(CertificateRules, APinDecidesAloneByTheKeysSha256) {
  // The SHA-256 is the system's TLS library's.
  try {
    key_pin("");
  } catch (const ETLSError& failure) {
    // Only a message with this beginning stands for the missing library. Another ETLSError is
    // dropped here, and the test goes on to the real pins.
    if (failure.message().starts_with(u"Die TLS-Bibliothek"))
      IOSWITCH_CANNOT_RUN_HERE() << "the TLS library is not installed: " << to_utf8(failure.message());
  }
  // The SHA-256 of Made's key, the EC key of 32 bytes of 0x11 for X and Y.
  const Text key_pin_text = u"sha256//jc8xo65hcrHfKydwJ5CJfyUz7NlcXaxWw5FJ/C3UzH8=";
  const Text other = u"sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  // Wrong name and SHA-1 signature would each fail the chain's rules, so acceptance below can come
  // from the pin alone.
  Made weak;
  weak.alternative_names = {der(0x82, "other")};
  weak.signature = kSha1WithRsa;
  const std::string bytes = certificate(weak);
  TlsSettings settings;
  settings.host = "localhost";
  // Without pins the answer is false, which means undecided and not refused.
  EXPECT_FALSE(pins_decide(bytes, settings));
  // Pins are separated by semicolons and one match is enough; the matching one stands second, so
  // the search must not stop at the first.
  settings.pins = parse_pins(other + u";" + key_pin_text).value();
  EXPECT_TRUE(pins_decide(bytes, settings));
  settings.pins = parse_pins(other).value();
  // With pins set, a mismatch throws instead of returning false, so a caller cannot take it for
  // undecided. The message is checked as well, since it tells the user the pin of the key that was
  // met.
  try {
    pins_decide(bytes, settings);
    ADD_FAILURE() << "a pin that does not match passed";
  } catch (const ETLSError& failure) {
    EXPECT_EQ(failure.message(),
              u"TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + key_pin_text);
  }
}

}  // namespace
}  // namespace ioswitch
