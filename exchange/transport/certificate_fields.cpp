/*
 * Cuts a certificate's DER bytes into the fields the checks need, without copying. Each
 * take_element call moves the front of the view it is given past one element, so the order of the
 * calls is the order of the fields in the certificate. read_certificate walks the signed part and
 * passes the extensions to read_extensions, which passes a subjectAltName on to
 * read_alternative_names. A piece that is not in the expected form makes the whole reading give
 * nothing, not partly filled fields.
 */
#include "exchange/transport/certificate_fields.h"

namespace ioswitch {

namespace {

constexpr unsigned char kSequence = 0x30;
// Context tags are 0x80 plus their number, and 0x20 more when they wrap other elements: [3]
// EXPLICIT is 0x80 + 0x20 + 3 = 0xA3, while the plain [2] is 0x82.
constexpr unsigned char kVersion = 0xA0;     // [0] EXPLICIT
constexpr unsigned char kExtensions = 0xA3;  // [3] EXPLICIT
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kBoolean = 0x01;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kDnsName = 0x82;    // GeneralName [2] IA5String
constexpr unsigned char kIpAddress = 0x87;  // GeneralName [7] OCTET STRING
// 2.5.29.17, subjectAltName
constexpr std::string_view kAlternativeNames = "\x55\x1D\x11";

// The subjectAltName's entries into `fields`; false when they are not in their form.
bool read_alternative_names(std::string_view value, CertificateFields& fields) {
  std::optional<DerElement> names = take_element(value, kSequence);
  if (!names || !value.empty()) return false;
  // Set before the entries are read, so that an extension with neither DNS nor IP entries still
  // counts as present and a second one is refused.
  fields.has_alternative_names = true;
  std::string_view rest = names->contents;
  while (!rest.empty()) {
    // Entries of other kinds, such as e-mail addresses, must be well formed too but are stepped
    // over.
    const std::optional<DerElement> name = take_element(rest);
    if (!name) return false;
    if (name->tag == kDnsName) fields.dns_names.push_back(name->contents);
    if (name->tag == kIpAddress) fields.ip_addresses.push_back(name->contents);
  }
  return true;
}

bool read_extensions(std::string_view list, CertificateFields& fields) {
  std::optional<DerElement> extensions = take_element(list, kSequence);
  if (!extensions || !list.empty()) return false;
  std::string_view rest = extensions->contents;
  while (!rest.empty()) {
    std::optional<DerElement> extension = take_element(rest, kSequence);
    if (!extension) return false;
    std::string_view parts = extension->contents;
    const std::optional<DerElement> id = take_element(parts, kObjectId);
    if (!id) return false;
    // The critical flag may be left out, so its tag is looked at first: the tagged take_element
    // would cut off the value that stands in its place.
    if (!parts.empty() && static_cast<unsigned char>(parts.front()) == kBoolean && !take_element(parts, kBoolean))
      return false;
    const std::optional<DerElement> value = take_element(parts, kOctetString);
    if (!value || !parts.empty()) return false;
    // A second subjectAltName makes the certificate one that no reader may take.
    if (id->contents == kAlternativeNames &&
        (fields.has_alternative_names || !read_alternative_names(value->contents, fields)))
      return false;
  }
  return true;
}

}  // namespace

// `bytes` changes only on success. For 30 03 02 01 05 the tag is 0x30, `contents` the last three
// bytes and `whole` all five.
std::optional<DerElement> take_element(std::string_view& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto tag = static_cast<unsigned char>(bytes[0]);
  // Tags of more than one byte play no part in a certificate's fields read here.
  if ((tag & 0x1F) == 0x1F) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(bytes[1]);
  std::size_t header = 2;
  // From 0x80 on, the low seven bits count the length bytes that follow: 82 01 0A gives count 2,
  // length 1 * 256 + 10 = 266 and a header of 4 bytes.
  if (length >= 0x80) {
    const std::size_t count = length & 0x7F;
    // A count of 0 is BER's indefinite length, which DER forbids.
    if (count == 0 || count > 4 || bytes.size() < 2 + count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | static_cast<unsigned char>(bytes[2 + i]);
    // DER's length is in its shortest form.
    if (length < 0x80 || bytes[2] == 0) return std::nullopt;
    header += count;
  }
  // The header is known to fit by now, so the subtraction cannot wrap, whereas header + length
  // could where std::size_t has 32 bits.
  if (bytes.size() - header < length) return std::nullopt;
  DerElement element{tag, bytes.substr(header, length), bytes.substr(0, header + length)};
  bytes.remove_prefix(header + length);
  return element;
}

std::optional<DerElement> take_element(std::string_view& bytes, unsigned char tag) {
  std::optional<DerElement> element = take_element(bytes);
  // An element with another tag has already been taken off `bytes` here, so a caller cannot try a
  // second tag on it.
  if (!element || element->tag != tag) return std::nullopt;
  return element;
}

std::optional<CertificateFields> read_certificate(std::string_view der) {
  std::optional<DerElement> certificate = take_element(der, kSequence);
  if (!certificate || !der.empty()) return std::nullopt;
  std::string_view parts = certificate->contents;
  std::optional<DerElement> signed_part = take_element(parts, kSequence);
  std::optional<DerElement> algorithm = take_element(parts, kSequence);
  if (!signed_part || !algorithm) return std::nullopt;
  CertificateFields fields;
  fields.signature_algorithm = algorithm->whole;
  std::string_view tbs = signed_part->contents;
  // Version 1 certificates leave the version out, hence the look at the tag before taking it.
  if (!tbs.empty() && static_cast<unsigned char>(tbs.front()) == kVersion && !take_element(tbs, kVersion))
    return std::nullopt;
  const std::optional<DerElement> serial = take_element(tbs);
  // Each step runs only if the one before it succeeded, so the single check of `key` below covers
  // them all, and `issuer` and `subject` may be dereferenced after it.
  const std::optional<DerElement> inner_algorithm = serial ? take_element(tbs, kSequence) : std::nullopt;
  const std::optional<DerElement> issuer = inner_algorithm ? take_element(tbs, kSequence) : std::nullopt;
  const std::optional<DerElement> validity = issuer ? take_element(tbs, kSequence) : std::nullopt;
  const std::optional<DerElement> subject = validity ? take_element(tbs, kSequence) : std::nullopt;
  const std::optional<DerElement> key = subject ? take_element(tbs, kSequence) : std::nullopt;
  if (!key) return std::nullopt;
  fields.issuer = issuer->whole;
  fields.subject = subject->whole;
  fields.public_key_info = key->whole;
  // The unique identifiers ([1], [2]) that may stand before the extensions.
  while (!tbs.empty()) {
    const std::optional<DerElement> element = take_element(tbs);
    if (!element) return std::nullopt;
    if (element->tag == kExtensions && !read_extensions(element->contents, fields)) return std::nullopt;
  }
  return fields;
}

}  // namespace ioswitch
