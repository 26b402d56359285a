// The check of an HTTPS server's certificate that a TLS layer may leave to
// its caller. OpenSSL checks the chain and the name during the handshake;
// Schannel is asked to as well, but not every Schannel does (Wine's accepts
// any certificate), so on Windows the program checks the chain against the
// system's trusted roots itself before a request is sent.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "base/error.hpp"

namespace http {
// Called once the connection is up, before each request; an error ends the
// transfer with it. Plain HTTP passes.
Result<> checkPeer(CURL* easy);

// What the check does with a connection, by the scheme libcurl reports (in
// either case, or none) and whether a TLS session exists: an https one gets
// the chain and name check, a plain http one passes, and a TLS session under
// any other scheme is refused rather than passed unchecked.
enum class peerCheck { pass, check, refuse };
peerCheck peerCheckFor(const char* scheme, bool tls);

// libcurl's TLS options. Schannel fails a request whose certificate's
// revocation cannot be checked (no answer from the revocation server, an
// HTTPS-scanning proxy); it is told to check where it can and to refuse only
// a certificate known to be revoked, as browsers do.
long tlsOptions(bool schannel);
}  // namespace http
