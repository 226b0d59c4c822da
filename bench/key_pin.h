/* The pin of a certificate's key as curl and ioswitch write it. */
#pragma once

/* OpenSSL's certificate (its headers name it so too). */
typedef struct x509_st X509;

/* "sha256//" and the Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo (DER). */
enum { kKeyPinSize = 8 + 44 + 1 };

/* Writes the pin of `certificate`'s key to `pin`: 0, or -1 on a failure. */
int key_pin(X509 *certificate, char pin[kKeyPinSize]);
