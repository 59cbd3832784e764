#pragma once

// The relay that keeps what the clients sent is the tests' one TCP relay;
// the old name stays for the tests that use it.
#include "support/tcp_relay.h"

using CapturingRelay = TcpRelay;
