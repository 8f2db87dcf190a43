// One web request of a running program: a GET over HTTP or HTTPS (never any other scheme, neither at
// first nor after a redirect), with a fixed user agent, no proxy, gzip accepted, at most 5 redirects,
// 30 seconds for the whole exchange and the body cut at kMaxFetchBodyBytes without an error.
#pragma once

#include <string>

#include "host.h"
#include "result.h"

namespace vexlor::os {

inline constexpr const char* kUserAgent = "Vexlor/0.1";
inline constexpr long kFetchTimeoutSeconds = 30;
inline constexpr long kMaxRedirects = 5;
// The variable that shortens the time a whole fetch may take, for the tests of slow servers: a number
// of milliseconds from 1 to kFetchTimeoutSeconds × 1000 (anything else leaves the time as it is).
inline constexpr const char* kFetchDeadlineVariable = "VEXLOR_TEST_FETCH_DEADLINE_MS";

// The time a whole fetch may take, in milliseconds: kFetchTimeoutSeconds, or less where the variable
// above says so.
long fetch_deadline_ms();

// Every answer is a response, whatever its status; the failure text is the client's own message for
// a request that got no usable answer (bad address, lookup, connection, TLS, time-out, redirects).
Result<FetchResponse, std::string> http_get(const std::string& url);

// The same request, with server certificates checked against the CA certificates of one file instead
// of the system's store. Only the tests use it, to trust the certificate of their own local server.
Result<FetchResponse, std::string> http_get_trusting(const std::string& url, const std::string& ca_file);

}  // namespace vexlor::os
