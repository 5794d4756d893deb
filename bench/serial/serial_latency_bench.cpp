// How long a module's reply takes from the line to the owner: on a pseudo-terminal
// pair the "module" writes a 37-byte reply and the time until the worker's
// synchronous delivery arrives is taken, round after round. Also the cost of one
// 8-byte SendData with its posted copy. Prints "name<TAB>value<TAB>note" rows.

#include "FactoryLine.h"
#include "RecordingOwner.h"
#include "serial/CThreadCom.h"
#include "WorkerOpen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pty.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    if (!worker || !OpenOn(*worker, At(name), EvenParity9600(), owner.Sink()))
        return 1;

    std::vector<std::uint8_t> reply(37, 0x5A);
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (::write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return 1;
        const auto n = static_cast<std::size_t>(i);
        if (!owner.WaitForDeliveries(n + 1, std::chrono::seconds(1)) ||
            owner.Delivery(n).bytes.size() != 37) {
            std::fprintf(stderr, "round %d: no delivery of 37\n", i);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(owner.Delivery(n).at - start).count());
    }

    // SendData: write of an 8-byte request and the posted copy; the other side drains.
    std::vector<std::uint8_t> request(8, 0x11), sink(4096);
    const int sends = 2000;
    const auto sendStart = Clock::now();
    for (int i = 0; i < sends; ++i) {
        worker->SendData(request.data(), 8);
        if (::read(master, sink.data(), sink.size()) < 0)
            return 1;
    }
    const double perSend =
        std::chrono::duration<double, std::micro>(Clock::now() - sendStart).count() / sends;

    worker->ClosePort();
    worker->EndThread(std::chrono::seconds(1));
    std::printf("serial reply to owner, median\t%.1f us\t37-byte reply on a pty, %d rounds\n",
                Percentile(micros, 0.5), rounds);
    std::printf("serial reply to owner, p99\t%.1f us\t37-byte reply on a pty, %d rounds\n",
                Percentile(micros, 0.99), rounds);
    std::printf("serial SendData, 8 bytes\t%.1f us\twrite and posted copy, other side reading\n",
                perSend);
    ::close(master);
    ::close(slave);
    return 0;
}
