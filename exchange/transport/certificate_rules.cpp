/*
 * Judges a server's certificate from its DER bytes and the verdict of the system's chain check.
 * pins_decide comes first: true settles the matter, and false, given when there are no pins,
 * leaves the decision to check_chain. That one reads the whole chain, then tests keys and
 * signatures, the host name and the dates in turn. A refusal leaves as a raised TLS failure, while
 * the strength and name tests answer false, also for data they cannot read.
 */
#include "exchange/transport/certificate_rules.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "common/ip_address.h"
#include "common/text.h"

namespace ioswitch {

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kPssHash = 0xA0;  // RSASSA-PSS-params' hashAlgorithm, [0] EXPLICIT

// Object identifiers, as DER writes their contents.
constexpr std::string_view kRsa = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";  // rsaEncryption
constexpr std::string_view kRsaPss = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A";
constexpr std::string_view kDsa = "\x2A\x86\x48\xCE\x38\x04\x01";
constexpr std::string_view kEc = "\x2A\x86\x48\xCE\x3D\x02\x01";  // id-ecPublicKey
constexpr std::string_view kEd25519 = "\x2B\x65\x70";
constexpr std::string_view kEd448 = "\x2B\x65\x71";
constexpr std::string_view kWeakSignatures[] = {
    "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x02",  // md2WithRSAEncryption
    "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x03",  // md4WithRSAEncryption
    "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x04",  // md5WithRSAEncryption
    "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05",  // sha1WithRSAEncryption
    "\x2B\x0E\x03\x02\x1D",                  // sha1WithRSASignature (OIW)
    "\x2A\x86\x48\xCE\x3D\x04\x01",          // ecdsa-with-SHA1
    "\x2A\x86\x48\xCE\x38\x04\x03",          // id-dsa-with-sha1
};
constexpr std::string_view kWeakDigests[] = {
    "\x2B\x0E\x03\x02\x1A",              // id-sha1
    "\x2A\x86\x48\x86\xF7\x0D\x02\x02",  // md2
    "\x2A\x86\x48\x86\xF7\x0D\x02\x04",  // md4
    "\x2A\x86\x48\x86\xF7\x0D\x02\x05",  // md5
};

// Also the least size of DSA's prime p.
constexpr std::size_t kRsaBits = 2048;
constexpr std::size_t kEcBits = 224;

// An AlgorithmIdentifier's object identifier and its parameters (empty where it has none).
struct Algorithm {
  // Both are views into the bytes given to read_algorithm and live no longer than those.
  std::string_view id;
  std::string_view parameters;
};

std::optional<Algorithm> read_algorithm(std::string_view whole) {
  const std::optional<DerElement> sequence = take_element(whole, kSequence);
  if (!sequence || !whole.empty()) return std::nullopt;
  std::string_view parts = sequence->contents;
  const std::optional<DerElement> id = take_element(parts, kObjectId);
  if (!id) return std::nullopt;
  // Whatever follows the identifier is handed on unread; its form depends on the algorithm.
  return Algorithm{id->contents, parts};
}

// The bits of a positive INTEGER's value.
std::size_t integer_bits(std::string_view contents) {
  while (!contents.empty() && contents.front() == 0) contents.remove_prefix(1);
  if (contents.empty()) return 0;
  const auto first = static_cast<unsigned char>(contents.front());
  // DER puts a zero byte before a positive number whose top bit is set, so a 2048-bit modulus
  // takes 257 bytes: 256 remain, and 256 * 8 - 0 = 2048. A first byte of 0x7F would give 2047, too
  // few for kRsaBits.
  return contents.size() * 8 - static_cast<std::size_t>(std::countl_zero(first));
}

// The size of the first INTEGER of a SEQUENCE: an RSA key's modulus, DSA's prime p.
std::size_t first_integer_bits(std::string_view bytes) {
  const std::optional<DerElement> sequence = take_element(bytes, kSequence);
  // A size of 0 stands for unreadable and falls below every minimum, so callers need no separate
  // error path.
  if (!sequence) return 0;
  std::string_view parts = sequence->contents;
  const std::optional<DerElement> first = take_element(parts, kInteger);
  return first ? integer_bits(first->contents) : 0;
}

// The field's size of an EC point (uncompressed: 04, X, Y; compressed: 02 or 03, X).
std::size_t ec_point_bits(std::string_view point) {
  if (point.empty()) return 0;
  const auto form = static_cast<unsigned char>(point.front());
  point.remove_prefix(1);
  // X and Y have equal length: 56 bytes after the form byte give 28 * 8 = 224, just enough. Sizes
  // come out in whole bytes, so a P-521 point counts as 528.
  if (form == 4 && point.size() % 2 == 0) return point.size() / 2 * 8;
  if (form == 2 || form == 3) return point.size() * 8;
  return 0;
}

bool same_letters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because this form of std::equal reads as many characters from `b`
  // as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A DNS entry for the name: the same name, or a wildcard as the whole first label with at
// least two labels after it.
bool entry_names(std::string_view entry, std::string_view name) {
  if (entry.starts_with("*.")) {
    const std::string_view rest = entry.substr(2);
    // "*.com" is refused here because "com" holds no dot, and so is an entry with a second
    // asterisk.
    if (rest.find('*') != std::string_view::npos || rest.find('.') == std::string_view::npos) return false;
    const std::size_t dot = name.find('.');
    return dot != 0 && dot != std::string_view::npos && same_letters(name.substr(dot + 1), rest);
  }
  // An asterisk anywhere else, as in "w*.example.com", makes the entry match nothing.
  return entry.find('*') == std::string_view::npos && same_letters(entry, name);
}

// A vector gives both address families one type, so names_host can compare either with an entry's
// bytes.
std::optional<std::vector<char>> address_of(std::string_view host) {
  const Text text = from_ascii(host);
  if (const auto v4 = ipv4_address(text)) return std::vector<char>(v4->begin(), v4->end());
  if (const auto v6 = ipv6_address(text)) return std::vector<char>(v6->begin(), v6->end());
  return std::nullopt;
}

// Being [[noreturn]], it lets callers use an optional right after the check that calls this.
[[noreturn]] void untrusted() { raise_tls_failure(TlsFailure::kUntrusted); }

}  // namespace

bool key_strong_enough(std::string_view public_key_info) {
  const std::optional<DerElement> sequence = take_element(public_key_info, kSequence);
  if (!sequence || !public_key_info.empty()) return false;
  std::string_view parts = sequence->contents;
  const std::optional<DerElement> algorithm_element = take_element(parts, kSequence);
  const std::optional<DerElement> key = algorithm_element ? take_element(parts, kBitString) : std::nullopt;
  // A BIT STRING's first byte counts the unused bits at its end; it must be 0, so that the key is
  // whole bytes from the second one on.
  if (!key || !parts.empty() || key->contents.empty() || key->contents.front() != 0) return false;
  const std::optional<Algorithm> algorithm = read_algorithm(algorithm_element->whole);
  if (!algorithm) return false;
  const std::string_view bits = key->contents.substr(1);
  // The size stands in a different place for each kind: RSA's modulus in the key itself, DSA's p
  // in the algorithm's parameters, EC's in the length of the point.
  if (algorithm->id == kRsa || algorithm->id == kRsaPss) return first_integer_bits(bits) >= kRsaBits;
  if (algorithm->id == kDsa) return first_integer_bits(algorithm->parameters) >= kRsaBits;
  if (algorithm->id == kEc) return ec_point_bits(bits) >= kEcBits;
  // These two curves have a fixed size, so the identifier is enough. A key of an unlisted
  // algorithm is refused.
  return algorithm->id == kEd25519 || algorithm->id == kEd448;
}

bool signature_strong_enough(std::string_view signature_algorithm) {
  const std::optional<Algorithm> algorithm = read_algorithm(signature_algorithm);
  if (!algorithm) return false;
  if (std::find(std::begin(kWeakSignatures), std::end(kWeakSignatures), algorithm->id) != std::end(kWeakSignatures))
    return false;
  // Unlike keys, signatures are judged by exclusion: an algorithm that is not listed as weak
  // passes. RSA-PSS has one identifier for all hashes, so its parameters must be read as well.
  if (algorithm->id != kRsaPss) return true;
  // RSASSA-PSS-params: without a hashAlgorithm, the hash is SHA-1.
  std::string_view parameters = algorithm->parameters;
  const std::optional<DerElement> sequence = take_element(parameters, kSequence);
  if (!sequence) return false;
  std::string_view fields = sequence->contents;
  const std::optional<DerElement> hash = take_element(fields, kPssHash);
  // A hashAlgorithm left out shows up as no element or one with another tag, and either way the
  // default SHA-1 is refused.
  if (!hash) return false;
  const std::optional<Algorithm> digest = read_algorithm(hash->contents);
  return digest && std::find(std::begin(kWeakDigests), std::end(kWeakDigests), digest->id) == std::end(kWeakDigests);
}

bool names_host(const CertificateFields& certificate, std::string_view host, bool host_is_address) {
  if (host_is_address) {
    const std::optional<std::vector<char>> address = address_of(host);
    return address &&
           std::any_of(certificate.ip_addresses.begin(), certificate.ip_addresses.end(), [&](std::string_view entry) {
             // With both ends given, std::equal also compares the lengths, so a 4-byte entry
             // cannot match the start of a 16-byte address.
             return std::equal(entry.begin(), entry.end(), address->begin(), address->end());
           });
  }
  return !host.empty() && std::any_of(certificate.dns_names.begin(), certificate.dns_names.end(),
                                      [&](std::string_view entry) { return entry_names(entry, host); });
}

KeyPin certificate_pin(std::string_view certificate) {
  const std::optional<CertificateFields> fields = read_certificate(certificate);
  if (!fields) untrusted();
  // The hash covers the whole SubjectPublicKeyInfo, so a renewed certificate keeps its pin as long
  // as its key information stays the same.
  return key_pin(fields->public_key_info);
}

bool pins_decide(std::string_view leaf, const TlsSettings& settings) {
  if (settings.pins.empty()) return false;
  // A leaf that cannot be read raises kUntrusted from here, not kPinMismatch.
  const KeyPin pin = certificate_pin(leaf);
  if (std::find(settings.pins.begin(), settings.pins.end(), pin) != settings.pins.end()) return true;
  raise_tls_failure(TlsFailure::kPinMismatch, from_ascii(pin_text(pin)));
}

void check_chain(const std::vector<std::string_view>& chain, const TlsSettings& settings, ChainVerdict verdict) {
  // Name and date verdicts wait until the end, so that a weak key is reported before a wrong name,
  // and a wrong name before an expired date. Refusing an empty chain here is what allows
  // certificates.front() below.
  if (verdict == ChainVerdict::kUntrusted || chain.empty()) untrusted();
  std::vector<CertificateFields> certificates;
  for (const std::string_view der : chain) {
    std::optional<CertificateFields> fields = read_certificate(der);
    if (!fields) untrusted();
    // The fields are views into the bytes behind `chain`, which must stay alive until this
    // function returns.
    certificates.push_back(std::move(*fields));
  }
  for (std::size_t i = 0; i < certificates.size(); ++i) {
    const CertificateFields& certificate = certificates[i];
    if (!key_strong_enough(certificate.public_key_info)) untrusted();
    // A trust anchor's signature of itself vouches for nothing: only its key counts.
    const bool anchor_of_itself = i + 1 == certificates.size() && certificate.subject == certificate.issuer;
    // In a chain of three, the signatures of the first two are always tested; the third is let off
    // only if its subject equals its issuer. A last certificate issued by another name is tested
    // like the rest.
    if (!anchor_of_itself && !signature_strong_enough(certificate.signature_algorithm)) untrusted();
  }
  // The host is compared here even when the system has accepted the name, so both checks have to
  // agree.
  if (verdict == ChainVerdict::kNameRefused ||
      !names_host(certificates.front(), settings.host, settings.host_is_address))
    raise_tls_failure(TlsFailure::kNameMismatch, from_ascii(settings.host));
  if (verdict == ChainVerdict::kOutOfDate) raise_tls_failure(TlsFailure::kExpired);
}

}  // namespace ioswitch
