// The socket under a connection is found as the one the connect opened,
// and tells, without a word on the wire, when its server has gone.

#include "db/link_socket.h"
#include "support/loopback_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

// A listener on a free loopback port; connect() opens a client link, and
// the server's end of it is accepted afterwards, as a server in another
// process would.
class Loopback {
public:
    Loopback()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        m_address = loopback(0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address);
        socklen_t length = sizeof m_address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&m_address), &length);
        listen(m_listener, 4);
    }
    ~Loopback()
    {
        for (int fd : {client, server, m_listener})
            if (fd >= 0)
                close(fd);
    }
    void connectClient()
    {
        client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address), 0);
    }
    void acceptServer() { server = accept(m_listener, nullptr, nullptr); }

    int client = -1;
    int server = -1;

private:
    int m_listener = -1;
    sockaddr_in m_address{};
};

struct LinkCase {
    const char* name;
    std::function<void(Loopback&)> happen;
    bool gone;
};

class AKeptLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AKeptLink, IsGoneOnlyWhenItsServerEndedIt)
{
    Loopback loopback;
    const LinkSocket::Snapshot before = LinkSocket::list();
    loopback.connectClient();
    const LinkSocket link = LinkSocket::opened(before, LinkSocket::list());
    loopback.acceptServer();
    ASSERT_TRUE(link.known());
    EXPECT_FALSE(link.gone()) << "a fresh link";

    GetParam().happen(loopback);
    usleep(20000); // the loopback delivers the end
    EXPECT_EQ(link.gone(), GetParam().gone);
}

INSTANTIATE_TEST_SUITE_P(
    LinkSocket, AKeptLink,
    ::testing::Values(
        LinkCase{"idle", [](Loopback&) {}, false},
        LinkCase{"server_closed", [](Loopback& l) { close(l.server); l.server = -1; }, true},
        LinkCase{"server_reset",
                 [](Loopback& l) {
                     linger abort{1, 0};
                     setsockopt(l.server, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                     close(l.server);
                     l.server = -1;
                 },
                 true},
        LinkCase{"server_said_something", [](Loopback& l) { ASSERT_EQ(send(l.server, "x", 1, 0), 1); }, false},
        // The driver closed its socket after a failure and the number went
        // to another socket: not the link any more.
        LinkCase{"socket_number_reused",
                 [](Loopback& l) {
                     const int fd = l.client;
                     close(fd);
                     l.client = socket(AF_INET, SOCK_STREAM, 0);
                     ASSERT_EQ(l.client, fd);
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkSocket, IsUnknownUnlessTheConnectOpenedExactlyOneSocket)
{
    Loopback loopback;
    const LinkSocket::Snapshot before = LinkSocket::list();
    EXPECT_FALSE(LinkSocket::opened(before, LinkSocket::list()).known()) << "a driver inside the process";
    loopback.connectClient();
    loopback.acceptServer(); // a second socket came meanwhile
    const LinkSocket link = LinkSocket::opened(before, LinkSocket::list());
    EXPECT_FALSE(link.known());
    close(loopback.server);
    loopback.server = -1;
    EXPECT_FALSE(link.gone()) << "what is not known is never called gone";
}

} // namespace
