// SChannel (secur32.dll) and the certificate functions (crypt32.dll), loaded when the first
// TLS connection is made, so that a run in the clear never maps them and the program imports
// only what every run needs. Each crypt32 function is looked up by name on its first use.
// A library or function that is missing raises ETLSError (the TLS library cannot be loaded).
#pragma once

#include <windows.h>
// clang-format off
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
#include <wincrypt.h>
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
// clang-format on

#include "exchange/transport/run_time_function.h"

namespace ioswitch {

// SChannel's functions, as the security interface of secur32.dll hands them out.
const SecurityFunctionTableW& schannel();

// The address of a crypt32.dll function.
void* crypt32_function(const char* name);

// The library's functions as crypt_<name>, each looked up at its first call.
#define IOSWITCH_CRYPT32(name) IOSWITCH_RUN_TIME_FUNCTION(crypt_, name, crypt32_function)

IOSWITCH_CRYPT32(CertOpenStore)
IOSWITCH_CRYPT32(CertCloseStore)
IOSWITCH_CRYPT32(CertAddEncodedCertificateToStore)
IOSWITCH_CRYPT32(CertFreeCertificateContext)
IOSWITCH_CRYPT32(CertCreateCertificateChainEngine)
IOSWITCH_CRYPT32(CertFreeCertificateChainEngine)
IOSWITCH_CRYPT32(CertGetCertificateChain)
IOSWITCH_CRYPT32(CertFreeCertificateChain)
IOSWITCH_CRYPT32(CertVerifyCertificateChainPolicy)
IOSWITCH_CRYPT32(CertFindCertificateInStore)
IOSWITCH_CRYPT32(CryptHashCertificate2)
IOSWITCH_CRYPT32(CryptStringToBinaryA)

#undef IOSWITCH_CRYPT32

}  // namespace ioswitch
