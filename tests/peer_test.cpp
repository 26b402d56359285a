// Which connections get the program's own certificate check, and the TLS
// options given to libcurl.
#include <gtest/gtest.h>

#include "net/peer.hpp"

namespace {
// The scheme decides first: https gets the check even when no TLS session is reported, and http
// passes even over one. A scheme that is neither, or is missing, is refused over TLS but passes
// without it.
TEST(PeerCheck, TheSchemeInAnyCaseAndTheTlsSessionDecide) {
  using enum http::peerCheck;
  struct {
    const char* scheme;
    bool tls;
    http::peerCheck want;
  } cases[] = {
      {"HTTPS", true, check},  {"https", true, check}, {"Https", true, check}, {"https", false, check},
      {"HTTP", false, pass},   {"http", false, pass},  {"http", true, pass},
      {"ftps", true, refuse},  {"", true, refuse},     {nullptr, true, refuse},
      {"gopher", false, pass}, {nullptr, false, pass},
  };
  // A null scheme must not be streamed, so its label is "(none)".
  for (const auto& c : cases)
    EXPECT_EQ(http::peerCheckFor(c.scheme, c.tls), c.want) << (c.scheme ? c.scheme : "(none)") << " tls " << c.tls;
}

// Best effort tolerates a revocation list that cannot be reached.
TEST(PeerCheck, SchannelChecksRevocationOnlyWhereItCan) {
  EXPECT_EQ(http::tlsOptions(true), CURLSSLOPT_REVOKE_BEST_EFFORT);
  EXPECT_EQ(http::tlsOptions(false), 0);
}
}  // namespace
