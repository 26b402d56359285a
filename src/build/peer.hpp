// The check of an HTTPS server's certificate that a TLS layer may leave to
// its caller. OpenSSL checks the chain and the name during the handshake;
// Schannel is asked to as well, but not every Schannel does (Wine's accepts
// any certificate), so on Windows the program checks the chain against the
// system's trusted roots itself before a request is sent.
#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace http {
// Called once the connection is up, before each request; an error ends the
// transfer with it. Plain HTTP passes.
Result<> checkPeer(CURL* easy);
}  // namespace http
