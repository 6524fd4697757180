#pragma once

// The JSON-RPC transport of the service client.
#include "network/transport/envelope.h"
#include "network/transport/http_rpc.h"
#include "network/transport/service_url.h"
