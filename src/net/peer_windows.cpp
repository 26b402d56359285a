// The server's certificate chain, built by the system from its trusted roots
// and checked for the host name with the system's SSL policy: what
// Schannel's automatic check does where it is implemented.
#include "peer.hpp"

// curl brings winsock2.h, which must come before windows.h.
#define SECURITY_WIN32
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <wininet.h>

#include <memory>
#include <string>

#include "base/winstr.hpp"

namespace http {
namespace {
struct CertDeleter {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
struct ChainDeleter {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};
using Cert = std::unique_ptr<const CERT_CONTEXT, CertDeleter>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

Result<std::string> hostOf(CURL* easy) {
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  CURLU* parts = curl_url();
  char* host = nullptr;
  bool ok = url && parts && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  std::string name = ok ? host : "";
  curl_free(host);
  curl_url_cleanup(parts);
  if (!ok) return fail("the server's name is unknown");
  // An IPv6 address is bracketed in a URL, bare in a certificate.
  if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
  return name;
}

// The Schannel session of the connection, or null when there is none.
CtxtHandle* tlsSession(CURL* easy) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || !tls ||
      tls->backend != CURLSSLBACKEND_SCHANNEL)
    return nullptr;
  return static_cast<CtxtHandle*>(tls->internals);
}

Result<Cert> serverCertificate(CURL* easy) {
  CtxtHandle* session = tlsSession(easy);
  if (!session) return fail("the TLS session cannot be inspected");
  PCCERT_CONTEXT cert = nullptr;
  if (QueryContextAttributesW(session, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK || !cert)
    return fail("the server sent no certificate");
  return Cert(cert);
}

// The chain up to a trusted root, with the intermediates the server sent.
// Revocation is checked below the root; a status that cannot be had is
// left to chainFault.
Result<Chain> chainOf(PCCERT_CONTEXT cert) {
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA para = {};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain))
    return fail(lastErrorText());
  return Chain(chain);
}

// The chain's own verdict. The SSL policy should refuse a faulty chain, but
// not every implementation of it looks (Wine's passes an unknown root). A
// revocation server out of reach is no fault; a revoked certificate is.
std::string chainFault(DWORD status) {
  status &= ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  if (status == CERT_TRUST_NO_ERROR) return "";
  if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return "its authority is not among the system's trusted roots";
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return "it leads to no trusted authority";
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return "it has expired or is not valid yet";
  if (status & CERT_TRUST_IS_REVOKED) return "it has been revoked";
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "it is not meant for servers";
  return "chain status " + hexCode(status);
}
}  // namespace

Result<> checkPeer(CURL* easy) {
  char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  switch (peerCheckFor(scheme, tlsSession(easy) != nullptr)) {
    case peerCheck::pass:
      return {};
    case peerCheck::refuse:
      return fail("the server's certificate cannot be checked: a TLS connection of the unknown scheme \"" +
                  std::string(scheme ? scheme : "") + "\"");
    case peerCheck::check:
      break;
  }
  auto host = hostOf(easy);
  auto cert = host ? serverCertificate(easy) : std::unexpected(host.error());
  auto chain = cert ? chainOf(cert->get()) : std::unexpected(cert.error());
  if (!chain) return fail("the server's certificate cannot be checked: " + chain.error().message);
  std::string fault = chainFault(chain->get()->TrustStatus.dwErrorStatus);
  if (!fault.empty()) return fail("the server's certificate is not trusted for " + *host + ": " + fault);

  std::wstring name = widen(*host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  // Revocation is judged above from the chain's status, where a revoked
  // certificate is refused and an unknown status passes; Wine's policy
  // fails a status it could not get even when told to ignore it.
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_REVOCATION;
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain->get(), &policy, &status))
    return fail("the server's certificate cannot be checked: " + lastErrorText());
  if (status.dwError != 0)
    return fail("the server's certificate is not trusted for " + *host + ": " + errorText(status.dwError));
  return {};
}
}  // namespace http
