#pragma once
// `labsim serve --tls CERT KEY`: encryption as a server that requires it.
// A client that asks for encryption, or supports it without asking, gets the
// whole stream encrypted; a client that cannot encrypt is answered
// "required" and then refused.

#include "tds/serve_options.h"

#include <memory>

namespace labsim::tds {

class TlsCredentials;

EncryptionSeam requireTls(std::shared_ptr<const TlsCredentials> credentials);

} // namespace labsim::tds
