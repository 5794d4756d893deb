#pragma once
// The simulator's engine on a clock that only moves when the test says so, and the replies
// a module gives, built here from the floats' bits.

#include <string>

#include "sim/KtqSimulator.h"
#include "SimTestSupport.h"

namespace simtest {

using Micros = KtqSimulator::Micros;
using Fault = KtqSimulator::Fault;

inline const std::array<float, 8> kValues{4.0f, 20.0f, 12.345f, 4.024f, 9.999f, 0.0f, -1.2345f, 1e-3f};

inline SimLine Line(std::uint32_t baud, SimLine::Parity parity)
{
    return SimLine::Module(baud, parity);
}

class Engine {
public:
    Engine() : sim(Settings()) {}
    explicit Engine(const KtqSimulator::Settings& s) : sim(s) {}
    // One module at address 1 with kValues, at 9600 8E1 like the line.
    static KtqSimulator::Settings Settings(Fault fault = Fault::None)
    {
        KtqSimulator::Settings s;
        s.modules[0].values = kValues;
        s.modules[0].fault = fault;
        return s;
    }
    // Bytes arrive now; returns what is due at once.
    Bytes Feed(const Bytes& bytes)
    {
        sim.Receive(bytes.data(), bytes.size(), now);
        return sim.TakeOutput(now);
    }
    // Time passes; returns what became due meanwhile.
    Bytes Wait(Micros d)
    {
        now += d;
        sim.Advance(now);
        return sim.TakeOutput(now);
    }
    std::string Log()
    {
        std::string all;
        for (const auto& line : sim.TakeLog())
            all += line + "\n";
        return all;
    }

    KtqSimulator sim;
    Micros now{1000000};
};

inline Bytes ExpectedRead(std::uint8_t slave, std::uint16_t first, std::uint16_t count,
                          const std::array<float, 8>& values = kValues)
{
    Bytes reply{slave, 0x04, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t r = first; r < first + count; ++r) {
        const std::uint32_t bits = FloatBits(values[r / 2]);
        const std::uint16_t word = (r % 2 == 0) ? bits >> 16 : bits & 0xFFFF;
        reply.push_back(static_cast<std::uint8_t>(word >> 8));
        reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return WithCrc(reply);
}

} // namespace simtest
