#pragma once

#include "app/freetds_server.h"

#include <QString>

// Why a FreeTDS connection fails at its encryption, found by doing what
// FreeTDS does with OpenSSL: the PRELOGIN exchange (which encryption each
// side wants), then the TLS handshake carried in PRELOGIN packets, checked
// against the server's ca file and its host name. The driver only says
// "Unable to connect"; the server's console says why: this says it on the
// station.
namespace TlsProbe {

// One sentence: the cause ("certificate not trusted by /etc/ssl/labsql.pem",
// "certificate is for other.lab, not labsql.lab", "the server requires
// encryption", "the server does not encrypt"), or what the server answered
// when encryption is not the cause, or why the server could not be asked.
// Waits at most `limitSeconds` in all.
QString cause(const FreeTdsServer& server, int limitSeconds = 10);

} // namespace TlsProbe
