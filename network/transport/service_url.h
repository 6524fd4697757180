#pragma once

#include "gpu/core/error.h"

#include <string>

namespace velgrane::network {

// https anywhere; plain http only to a loopback host (127.0.0.0/8, ::1, localhost), so that signed
// requests never cross a network in the clear. Anything else is 400; the URL itself is not
// repeated in the message because it may carry credentials.
Error check_service_url(const std::string& url);

} // namespace velgrane::network
