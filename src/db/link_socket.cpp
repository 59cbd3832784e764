/*
 * Finds the TCP socket a driver opened by listing the process's descriptors under /proc/self/fd
 * before and after a connect and keeping the one new stream socket. Each entry pairs the
 * descriptor with its inode, so a descriptor number reused by another file is not mistaken for the
 * link. gone() checks the link with a zero-wait poll and a peek; cut() shuts it down both ways.
 */
#include "db/link_socket.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

bool isTcp(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage address{};
    length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

ino_t inodeOf(int fd)
{
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
        return 0;
    return status.st_ino;
}

} // namespace

LinkSocket::Snapshot LinkSocket::list()
{
    Snapshot sockets;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return sockets;
    // The directory stream's own descriptor shows up in its listing and is skipped.
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        // Names that are not wholly a number, such as "." and "..", are skipped.
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        const ino_t inode = inodeOf(static_cast<int>(fd));
        if (inode != 0 && isTcp(static_cast<int>(fd)))
            sockets.push_back({static_cast<int>(fd), inode});
    }
    closedir(folder);
    return sockets;
}

LinkSocket LinkSocket::opened(const Snapshot& before, const Snapshot& after)
{
    Entry found;
    int count = 0;
    for (const Entry& socket : after) {
        if (std::find(before.begin(), before.end(), socket) == before.end()) {
            found = socket;
            ++count;
        }
    }
    // No new socket, or more than one, leaves the link unknown.
    return count == 1 ? LinkSocket(found) : LinkSocket();
}

bool LinkSocket::gone() const
{
    if (!known())
        return false;
    // A different inode means the descriptor now belongs to another file, so the socket found at
    // connect is closed.
    if (inodeOf(m_socket.fd) != m_socket.inode)
        return true;
    pollfd link{m_socket.fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (poll(&link, 1, 0) <= 0)
        return false; // nothing to read: an idle link as it should be
    if (link.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    // Something waits unread; an end of the link shows as nothing to peek.
    char byte = 0;
    const ssize_t peeked = recv(m_socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A peek of 0 bytes is an orderly close; any error other than would-block or an interrupt
    // means the link failed.
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool LinkSocket::cut() const
{
    // Refuses to shut down a descriptor that no longer holds the socket found at connect.
    if (!known() || inodeOf(m_socket.fd) != m_socket.inode)
        return false;
    return shutdown(m_socket.fd, SHUT_RDWR) == 0;
}
