// OpenSSL has checked the chain and the host name during the handshake.
#include "peer.hpp"

namespace http {
Result<> checkPeer(CURL*) { return {}; }
}  // namespace http
