#pragma once

namespace velgrane::service {

// Shuts down the server side of the TCP connection between local_port (the stand-in's) and
// remote_port (the client's), so that the client receives an end of stream without a byte of
// reply. The HTTP library offers no way to abandon a request, so the socket is found among the
// process's descriptors. False when no such connection is open.
bool drop_connection(int local_port, int remote_port);

} // namespace velgrane::service
