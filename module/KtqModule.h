#pragma once
// Register map, displayed-value rule, setting codes and units of the KTQ modules.
// Data and conversion only.

#include "modbus/modbusRTU.h"
#include "modbus/Phrase.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class KtqModule {
public:
    static constexpr int kChannels = 8;
    static constexpr std::uint16_t kFirstRegister = 0;
    static constexpr std::uint16_t kRegisterCount = 16;
    static constexpr std::uint8_t kReadFunction = 0x04;
    static constexpr std::uint32_t kReadRequestLength = modbusRTU::kRequestLength;
    static constexpr std::uint32_t kReadReplyLength = modbusRTU::kReadReplyLength;
    // From the end of a request to the first byte of the reply, with room to spare.
    static constexpr std::chrono::microseconds kTurnaround{50000};
    static constexpr std::uint32_t kConfigFrameLength = modbusRTU::kConfigFrameLength;

    enum class Unit { mA, V };
    enum Type { KTQ_8I = 0, KTQ_8V = 1, KTQ_4V4I = 2 };
    // The types' names as their labels say them, in the order of Type.
    static constexpr const char* kTypeNames[] = {"KTQ-8I", "KTQ-8V", "KTQ-4V4I"};
    static const char* TypeName(Type type) { return kTypeNames[type == KTQ_8V ? 1 : type == KTQ_4V4I ? 2 : 0]; }

    // Channel value: the register pair's 32 bits read as an IEEE 754 single.
    static float ChannelValue(std::uint32_t raw);
    // Cut toward zero to thousandths: below 16777.216 the single-precision product with
    // 1000, cut and divided by 1000 in double; from there on the float's shortest decimal
    // form cut to three decimals. NaN and infinities stay as they are.
    static double DisplayedValue(float value);
    // The shortest decimal form of `value` (std::to_chars) cut to three decimals.
    static double CutShortest(float value);
    // "%.*g" with precision 15; non-finite values get a readable text.
    static std::string FormatDisplayed(double value);

    // List index in, code out; nothing for an index outside the table.
    static std::optional<std::uint16_t> ModeCode(int index);
    static std::optional<std::uint16_t> ParityCode(int index);
    static std::optional<std::uint16_t> BaudCode(int index);
    static std::optional<std::uint16_t> AddressCode(int index);

    static Unit UnitOf(int typeIndex, int channel);
    static const char* UnitText(Unit unit); // "mA" or "V"
    // A parity by setting code as every program names it: "Node" (the windows' Chinese
    // spelling of "None"; each language names it its way), "Even", "Odd"; empty outside them.
    static Phrase ParityName(int parityCode);

    // The seven settings in record order, ready for packModuleConfig.
    struct ConfigRecord {
        std::uint16_t localAddress, m1Mode, modbus1_check, modbus1_rate, m2Mode, modbus2_check,
            modbus2_rate;
    };
    // Which of the seven lists has no valid selection, in record order.
    enum class ConfigField { LocalAddress, M1Mode, M1Parity, M1Baud, M2Mode, M2Parity, M2Baud };
    struct ConfigResult {
        std::optional<ConfigRecord> record;
        ConfigField badField = ConfigField::LocalAddress; // meaningful only without a record
    };
    static ConfigResult MakeConfigRecord(int localAddrIndex, int m1ModeIndex, int m1ParityIndex,
                                         int m1BaudIndex, int m2ModeIndex, int m2ParityIndex,
                                         int m2BaudIndex);
};
