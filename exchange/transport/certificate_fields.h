// The parts of an X.509 certificate (DER) that the checks of every system read themselves:
// the key, the signature's algorithm, the names of subject and issuer, and the subject's
// alternative names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ioswitch {

// Views into the certificate's bytes, which must outlive them.
struct CertificateFields {
  std::string_view public_key_info;            // the SubjectPublicKeyInfo, whole (DER)
  std::string_view signature_algorithm;        // the certificate's own signature's AlgorithmIdentifier, whole
  std::string_view subject;                    // the subject's Name, whole
  std::string_view issuer;                     // the issuer's Name, whole
  bool has_alternative_names = false;          // it carries a subjectAltName extension
  std::vector<std::string_view> dns_names;     // its dNSName entries, as they stand
  std::vector<std::string_view> ip_addresses;  // its iPAddress entries: 4 or 16 bytes each
};

// The fields, or nothing when the bytes are no certificate this reader understands.
std::optional<CertificateFields> read_certificate(std::string_view der);

// A DER element: its tag (one byte), its contents, and the whole element.
struct DerElement {
  unsigned char tag = 0;
  std::string_view contents;
  std::string_view whole;
};

// The element at the start of `bytes`, taken off it; nothing when it is cut short or its
// length is not in DER's form.
std::optional<DerElement> take_element(std::string_view& bytes);
// The same, and nothing when the element has another tag.
std::optional<DerElement> take_element(std::string_view& bytes, unsigned char tag);

}  // namespace ioswitch
