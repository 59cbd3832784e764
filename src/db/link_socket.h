#pragma once

#include <sys/types.h>

#include <vector>

// The TCP socket under a driver's connection. ODBC does not hand it out, so
// it is found as the one stream socket the connect opened: the process's
// sockets are listed before and after. Through it a kept connection whose
// server went away (a restart, a reset link) is known before a statement is
// sent on it, without a round trip and without a word to the server.
//
// A driver that opens no socket (in the process), or a connect during
// which other sockets came and went, leaves it unknown: such a link is
// never called gone.
class LinkSocket {
public:
    struct Entry {
        int fd = -1;
        ino_t inode = 0;
        bool operator==(const Entry& other) const { return fd == other.fd && inode == other.inode; }
    };
    using Snapshot = std::vector<Entry>;

    // The process's TCP sockets now.
    static Snapshot list();
    // The one TCP socket in `after` that `before` does not hold; unknown
    // when there is not exactly one.
    static LinkSocket opened(const Snapshot& before, const Snapshot& after);

    LinkSocket() = default;
    bool known() const { return m_socket.fd >= 0; }

    // True when the server closed or reset the link, or the socket found
    // at connect is no longer open (the driver closed it after a failure).
    bool gone() const;

    // Ends the link both ways at once, as a server gone would: a driver
    // blocked reading it gets the end of the link and fails its call. The
    // descriptor stays open for the driver to close. Does nothing when the
    // socket is not known or is no longer the one found at connect.
    // Safe from any thread.
    bool cut() const;

private:
    explicit LinkSocket(Entry socket) : m_socket(socket) {}
    Entry m_socket;
};
