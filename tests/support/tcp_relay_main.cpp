// test_relay TARGET_PORT: a TcpRelay in a process of its own, so the
// sockets of the links it carries are not the station's (the station
// finds its own link among the sockets of its process). Says "listening on
// 127.0.0.1:PORT" first; then takes one command a line on stdin and
// answers each with one line:
//   latency MS    -> ok
//   reset TEXT    -> ok   (TcpRelay::resetTheAnswerTo)
//   silent 0|1    -> ok
//   stop TEXT     -> ok   (TcpRelay::stopAnsweringAfter)
//   reset-done    -> yes | no
#include "support/tcp_relay.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: test_relay TARGET_PORT\n");
        return 2;
    }
    TcpRelay relay(std::atoi(argv[1]));
    std::printf("listening on 127.0.0.1:%d\n", relay.port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const char* answer = "ok";
        if (command == "latency")
            relay.setLatency(std::chrono::milliseconds(std::atoi(rest.c_str())));
        else if (command == "reset")
            relay.resetTheAnswerTo(QString::fromStdString(rest));
        else if (command == "stop")
            relay.stopAnsweringAfter(QString::fromStdString(rest));
        else if (command == "silent")
            relay.setSilent(rest == "1");
        else if (command == "reset-done")
            answer = relay.resetDone() ? "yes" : "no";
        else
            answer = "unknown";
        std::printf("%s\n", answer);
        std::fflush(stdout);
    }
    return 0;
}
