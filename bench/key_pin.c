/*
 * Turns a certificate's public key into its pin text: DER encoding, SHA-256, then Base64 behind
 * the prefix.
 */
#include "key_pin.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string.h>

int key_pin(X509 *certificate, char pin[kKeyPinSize]) {
  unsigned char *der = NULL;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  unsigned char digest[32];
  unsigned size = 0;
  const int digested = length > 0 && EVP_Digest(der, (size_t)length, digest, &size, EVP_sha256(), NULL) == 1;
  OPENSSL_free(der);
  if (!digested || size != sizeof digest) return -1;
  memcpy(pin, "sha256//", 8);
  /* 32 bytes become 44 characters and a closing zero, which exactly fills pin. */
  EVP_EncodeBlock((unsigned char *)pin + 8, digest, sizeof digest);
  return 0;
}
