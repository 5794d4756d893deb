#pragma once
// Modbus RTU codec of the KTQ modules: CRC-16, request packers and reply checks.
// Pure computation on caller-owned buffers; no I/O, no allocation, no state.
// Result texts are constant UTF-8 strings with program lifetime, in the source
// language; a window shows them translated in the context kTextContext.

#include <cstddef>
#include <cstdint>

class modbusRTU {
public:
    // Results of the reply checks; the numbers are the module tools' own.
    enum Result : std::int32_t {
        Ok = 0,
        CrcMismatch = 3,
        WrongSlave = 4,
        WrongRegister = 5,
        WrongFunction = 6,
        NoBuffer = 7,
        TooShort = 9,
        NotWritten = 10,
        ExceptionBase = 128, // + the exception code 1 to 6
        // A gateway's exceptions 0x0A and 0x0B: nothing answered behind it. No module
        // spoke, so this is no reply rather than a module's exception.
        GatewayNoPath = ExceptionBase + 0x0A,
        GatewayNoTarget = ExceptionBase + 0x0B,
        UnknownException = 255,
    };
    // The translation context of the result texts.
    static constexpr const char* kTextContext = "modbusRTU";

    static constexpr bool IsException(std::int32_t result)
    {
        return (result > ExceptionBase && result <= ExceptionBase + 6) || result == UnknownException;
    }
    static constexpr bool IsGatewayNoTarget(std::int32_t result)
    {
        return result == GatewayNoPath || result == GatewayNoTarget;
    }

    // Frame lengths: the two 8-byte requests, the reply to a read of the 16 input
    // registers, and the module's configuration frame.
    static constexpr std::uint8_t kRequestLength = 8;
    static constexpr std::uint32_t kReadReplyLength = 37;
    static constexpr std::uint8_t kConfigFrameLength = 30;

    virtual ~modbusRTU() = default;

    std::uint16_t crc16(const std::uint8_t* data, std::uint16_t length) const;
    // Writes the CRC of frame[0, length) behind it, at frame[length] and frame[length + 1].
    static void appendCrc(std::uint8_t* frame, std::size_t length);
    // True when frame[0, length) ends in the CRC of the bytes before it.
    static bool crcValid(const std::uint8_t* frame, std::size_t length);

    bool packReadInputRegisters(std::uint8_t* buffer, std::uint8_t& length, std::uint8_t slave,
                                std::uint16_t firstRegister, std::uint16_t count,
                                const char** text = nullptr) const;
    bool packWriteSingleRegister(std::uint8_t* buffer, std::uint8_t& length, std::uint8_t slave,
                                 std::uint16_t reg, std::uint16_t value,
                                 const char** text = nullptr) const;
    bool packWriteMultipleRegisters(std::uint8_t* buffer, std::int32_t& length, std::uint8_t slave,
                                    std::uint16_t firstRegister, const std::uint16_t* values,
                                    std::uint8_t count, const char** text = nullptr) const;
    bool packModuleConfig(std::uint8_t* buffer, std::uint8_t& length, std::uint16_t word1,
                          std::uint16_t word2, std::uint16_t word3, std::uint16_t word4,
                          std::uint16_t word5, std::uint16_t word6, std::uint16_t word7,
                          const char** text = nullptr) const;

    // values: room for eight numbers, written only when the result is Ok; Ok sets no text.
    // A reply too short to hold the values and the CRC at bytes 35, 36 gives TooShort.
    std::int32_t checkReadReply(const std::uint8_t* reply, std::uint32_t length, std::uint8_t slave,
                                std::uint8_t function, std::uint32_t* values,
                                const char** text = nullptr) const;
    // A reply whose function code matches but that is too short to hold both echoed fields
    // in front of its CRC (under 8 bytes) gives TooShort.
    std::int32_t checkWriteSingleReply(const std::uint8_t* reply, std::uint32_t length,
                                       std::uint8_t slave, std::uint16_t reg, std::uint16_t value,
                                       const char** text = nullptr) const;
    std::int32_t checkWriteMultipleReply(const std::uint8_t* reply, std::uint32_t length,
                                         std::uint8_t slave, std::uint16_t firstRegister,
                                         std::uint8_t count, const char** text = nullptr) const;
};

// The program's one codec; defined beside the application object so that both are
// constructed in a fixed order.
extern modbusRTU theModbus;
