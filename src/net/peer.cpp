/*
 * Decides from plain values alone which connections need their certificate checked; a TLS session
 * with no reported scheme is refused.
 */
#include "peer.hpp"

#include "base/text.hpp"

namespace http {
peerCheck peerCheckFor(const char* scheme, bool tls) {
  std::string_view name = scheme ? scheme : "";
  if (equalFold(name, "https")) return peerCheck::check;
  if (equalFold(name, "http") || !tls) return peerCheck::pass;
  return peerCheck::refuse;
}

long tlsOptions(bool schannel) { return schannel ? CURLSSLOPT_REVOKE_BEST_EFFORT : 0; }
}  // namespace http
