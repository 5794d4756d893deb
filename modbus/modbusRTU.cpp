// Modbus RTU codec of the KTQ modules.

#include "modbus/modbusRTU.h"

#include "modbus/TranslateNoop.h"

#include <cstddef>

namespace {

// Table-driven CRC-16/MODBUS (reflected polynomial 0xA001). Entry i of kCrcHigh is the
// low byte, entry i of kCrcLow the high byte, of the reflected table value for index i;
// the names follow the registers they feed.
constexpr std::uint8_t kCrcHigh[256] = {
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x00, 0xC1, 0x81, 0x40,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41, 0x01, 0xC0, 0x80, 0x41,
    0x00, 0xC1, 0x81, 0x40,
};

// Read with the same index as kCrcHigh, so the two tables belong together entry by entry; 256
// entries cover every value of the one-byte index.
constexpr std::uint8_t kCrcLow[256] = {
    0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2, 0xC6, 0x06, 0x07, 0xC7,
    0x05, 0xC5, 0xC4, 0x04, 0xCC, 0x0C, 0x0D, 0xCD, 0x0F, 0xCF, 0xCE, 0x0E,
    0x0A, 0xCA, 0xCB, 0x0B, 0xC9, 0x09, 0x08, 0xC8, 0xD8, 0x18, 0x19, 0xD9,
    0x1B, 0xDB, 0xDA, 0x1A, 0x1E, 0xDE, 0xDF, 0x1F, 0xDD, 0x1D, 0x1C, 0xDC,
    0x14, 0xD4, 0xD5, 0x15, 0xD7, 0x17, 0x16, 0xD6, 0xD2, 0x12, 0x13, 0xD3,
    0x11, 0xD1, 0xD0, 0x10, 0xF0, 0x30, 0x31, 0xF1, 0x33, 0xF3, 0xF2, 0x32,
    0x36, 0xF6, 0xF7, 0x37, 0xF5, 0x35, 0x34, 0xF4, 0x3C, 0xFC, 0xFD, 0x3D,
    0xFF, 0x3F, 0x3E, 0xFE, 0xFA, 0x3A, 0x3B, 0xFB, 0x39, 0xF9, 0xF8, 0x38,
    0x28, 0xE8, 0xE9, 0x29, 0xEB, 0x2B, 0x2A, 0xEA, 0xEE, 0x2E, 0x2F, 0xEF,
    0x2D, 0xED, 0xEC, 0x2C, 0xE4, 0x24, 0x25, 0xE5, 0x27, 0xE7, 0xE6, 0x26,
    0x22, 0xE2, 0xE3, 0x23, 0xE1, 0x21, 0x20, 0xE0, 0xA0, 0x60, 0x61, 0xA1,
    0x63, 0xA3, 0xA2, 0x62, 0x66, 0xA6, 0xA7, 0x67, 0xA5, 0x65, 0x64, 0xA4,
    0x6C, 0xAC, 0xAD, 0x6D, 0xAF, 0x6F, 0x6E, 0xAE, 0xAA, 0x6A, 0x6B, 0xAB,
    0x69, 0xA9, 0xA8, 0x68, 0x78, 0xB8, 0xB9, 0x79, 0xBB, 0x7B, 0x7A, 0xBA,
    0xBE, 0x7E, 0x7F, 0xBF, 0x7D, 0xBD, 0xBC, 0x7C, 0xB4, 0x74, 0x75, 0xB5,
    0x77, 0xB7, 0xB6, 0x76, 0x72, 0xB2, 0xB3, 0x73, 0xB1, 0x71, 0x70, 0xB0,
    0x50, 0x90, 0x91, 0x51, 0x93, 0x53, 0x52, 0x92, 0x96, 0x56, 0x57, 0x97,
    0x55, 0x95, 0x94, 0x54, 0x9C, 0x5C, 0x5D, 0x9D, 0x5F, 0x9F, 0x9E, 0x5E,
    0x5A, 0x9A, 0x9B, 0x5B, 0x99, 0x59, 0x58, 0x98, 0x88, 0x48, 0x49, 0x89,
    0x4B, 0x8B, 0x8A, 0x4A, 0x4E, 0x8E, 0x8F, 0x4F, 0x8D, 0x4D, 0x4C, 0x8C,
    0x44, 0x84, 0x85, 0x45, 0x87, 0x47, 0x46, 0x86, 0x82, 0x42, 0x43, 0x83,
    0x41, 0x81, 0x80, 0x40,
};

// Result texts (UTF-8), marked for the catalogue under the context kTextContext. The
// punctuation is plain ASCII on purpose.
constexpr const char* kPacked = QT_TRANSLATE_NOOP("modbusRTU", "打包成功!");
constexpr const char* kNoBuffer = QT_TRANSLATE_NOOP("modbusRTU", "缓冲区无效!");
constexpr const char* kTooManyRegisters = QT_TRANSLATE_NOOP("modbusRTU", "一次写入寄存器数量过多!");
constexpr const char* kWritten = QT_TRANSLATE_NOOP("modbusRTU", "写入成功!");
constexpr const char* kCrcError = QT_TRANSLATE_NOOP("modbusRTU", "CRC校验错误");
constexpr const char* kWrongSlave = QT_TRANSLATE_NOOP("modbusRTU", "返回的从机地址错误!");
constexpr const char* kWrongRegister = QT_TRANSLATE_NOOP("modbusRTU", "返回寄存器地址错误!");
constexpr const char* kWrongFunction = QT_TRANSLATE_NOOP("modbusRTU", "返回功能码错误!");
constexpr const char* kTooShort = QT_TRANSLATE_NOOP("modbusRTU", "返回数据长度过短!");
constexpr const char* kValueNotWritten = QT_TRANSLATE_NOOP("modbusRTU", "数据写入错误,没有写入成功!");
constexpr const char* kCountMismatch = QT_TRANSLATE_NOOP("modbusRTU", "数据写入错误,返回的寄存器数量不一致!");
// Indexed by exception code minus 1, so the order of the texts is fixed by codes 1 to 6, the range
// exceptionResult admits before it looks here.
constexpr const char* kException[] = {
    QT_TRANSLATE_NOOP("modbusRTU", "返回异常码1!"), QT_TRANSLATE_NOOP("modbusRTU", "返回异常码2!"),
    QT_TRANSLATE_NOOP("modbusRTU", "返回异常码3!"), QT_TRANSLATE_NOOP("modbusRTU", "返回异常码4!"),
    QT_TRANSLATE_NOOP("modbusRTU", "返回异常码5!"), QT_TRANSLATE_NOOP("modbusRTU", "返回异常码6!")};
constexpr const char* kUnknownException = QT_TRANSLATE_NOOP("modbusRTU", "返回未知异常码!");
constexpr const char* kGatewayNoTarget = QT_TRANSLATE_NOOP("modbusRTU", "网关: 目标设备无应答");

// The fixed shape of the 16-register read reply: values from byte 3, CRC in its last two.
constexpr std::uint32_t kReadValuesAt = 3;
constexpr std::uint32_t kReadCrcAt = modbusRTU::kReadReplyLength - 2;
// A write echo: address, function, two 16-bit fields, CRC; as long as a request.
constexpr std::uint32_t kWriteReplyLength = modbusRTU::kRequestLength;
// An exception reply: address, function + 0x80, exception code, CRC.
constexpr std::uint32_t kExceptionReplyLength = 5;

// Takes a size_t so a caller's 32-bit length never wraps on its way to the loop.
std::uint16_t crcOf(const std::uint8_t* data, std::size_t length)
{
    // lo and hi are the two halves of the CRC register, which starts at 0xFFFF; with a length of 0
    // that start value is returned.
    std::uint8_t hi = 0xFF;
    std::uint8_t lo = 0xFF;
    for (std::size_t n = 0; n < length; ++n) {
        const std::uint8_t i = lo ^ data[n];
        // The register moves down by one byte here, so lo must take the old hi before hi is
        // overwritten. For the single byte 0xFF the index is 0, both table entries are 0x00, and
        // lo 0xFF with hi 0x00 gives 0x00FF.
        lo = hi ^ kCrcHigh[i];
        hi = kCrcLow[i];
    }
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

// The CRC travels low byte first.
void putCrc(std::uint8_t* at, std::uint16_t crc)
{
    at[0] = static_cast<std::uint8_t>(crc & 0xFF);
    at[1] = static_cast<std::uint8_t>(crc >> 8);
}

// Computes the CRC over the first covered bytes and compares it with the two at stored, low byte
// first as putCrc writes them. The caller must have made sure that both ranges lie inside the
// block.
bool crcMatches(const std::uint8_t* data, std::size_t covered, const std::uint8_t* stored)
{
    const std::uint16_t crc = crcOf(data, covered);
    return stored[0] == (crc & 0xFF) && stored[1] == (crc >> 8);
}

// Every other 16-bit field is big-endian.
void putWord(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t getWord(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// Lets a check set its text and return its code in one statement. text may be null when the caller
// wants just the code; otherwise it receives a constant string, not to be freed.
std::int32_t report(modbusRTU::Result code, const char* message, const char** text)
{
    if (text)
        *text = message;
    return code;
}

bool packed(bool ok, const char* message, const char** text)
{
    if (text)
        *text = message;
    return ok;
}

// Codes 1 to 6 and the gateway codes 0x0A and 0x0B keep their number, added to ExceptionBase, so a
// caller can tell them apart although the two gateway codes share one text. The others, such as 0
// or 7, end as UnknownException.
std::int32_t exceptionResult(std::uint8_t code, const char** text)
{
    if (code >= 1 && code <= 6)
        return report(static_cast<modbusRTU::Result>(modbusRTU::ExceptionBase + code),
                      kException[code - 1], text);
    if (code == 0x0A || code == 0x0B)
        return report(static_cast<modbusRTU::Result>(modbusRTU::ExceptionBase + code), kGatewayNoTarget, text);
    return report(modbusRTU::UnknownException, kUnknownException, text);
}


// Steps common to every check: absent, too short, wrong slave.
bool checkHead(const std::uint8_t* reply, std::uint32_t length, std::uint8_t slave,
               std::int32_t& code, const char** text)
{
    // The order matters: the pointer is tested before the length, and the length before a byte is
    // read. On failure code holds the result to return; on success it is left alone.
    if (!reply) {
        code = report(modbusRTU::NoBuffer, kNoBuffer, text);
        return false;
    }
    // Three bytes keep length - 2 from wrapping below zero in the callers and make reply[1] and
    // reply[2] readable.
    if (length < 3) {
        code = report(modbusRTU::TooShort, kTooShort, text);
        return false;
    }
    // The address is compared before the CRC is, so a reply whose address byte was garbled on the
    // line counts as WrongSlave and not as CrcMismatch.
    if (reply[0] != slave) {
        code = report(modbusRTU::WrongSlave, kWrongSlave, text);
        return false;
    }
    return true;
}

// Both write checks: the echo of `function` with its two fields, the second one
// `second` (the value written or the count).
std::int32_t checkWrite(const std::uint8_t* reply, std::uint32_t length, std::uint8_t slave,
                        std::uint8_t function, std::uint16_t reg, std::uint16_t second,
                        const char* secondMismatch, const char** text)
{
    std::int32_t code = modbusRTU::Ok;
    if (!checkHead(reply, length, slave, code, text))
        return code;
    // The CRC is taken from the last two bytes received, so length must be that of the frame
    // itself: 8 for an echo, 5 for an exception reply. One stray byte at the end gives
    // CrcMismatch.
    if (!crcMatches(reply, std::size_t{length} - 2, reply + length - 2))
        return report(modbusRTU::CrcMismatch, kCrcError, text);
    if (reply[1] == function) {
        // The echoed fields must lie before the CRC; a shorter echo is cut off.
        if (length < kWriteReplyLength)
            return report(modbusRTU::TooShort, kTooShort, text);
        if (getWord(reply + 2) != reg)
            return report(modbusRTU::WrongRegister, kWrongRegister, text);
        // The caller picks the text, since the second field is the value for function 0x06 and the
        // register count for 0x10.
        if (getWord(reply + 4) != second)
            return report(modbusRTU::NotWritten, secondMismatch, text);
        return report(modbusRTU::Ok, kWritten, text);
    }
    // The sum is an int, so it is brought back to one byte before the comparison: 0x06 is refused
    // with 0x86, 0x10 with 0x90.
    if (reply[1] == static_cast<std::uint8_t>(function + 0x80))
        return exceptionResult(reply[2], text);
    return report(modbusRTU::WrongFunction, kWrongFunction, text);
}

// Slave, function and two 16-bit fields: the shape of both 8-byte requests.
bool packRequest(std::uint8_t* buffer, std::uint8_t& length, std::uint8_t slave,
                 std::uint8_t function, std::uint16_t first, std::uint16_t second, const char** text)
{
    // A missing buffer also sets length to 0, so a caller that sends length bytes sends none.
    // Otherwise the buffer needs room for 8 bytes.
    if (!buffer) {
        length = 0;
        return packed(false, kNoBuffer, text);
    }
    buffer[0] = slave;
    buffer[1] = function;
    putWord(buffer + 2, first);
    putWord(buffer + 4, second);
    // The CRC covers the six bytes before it, so it is computed once they are final. Slave 1 asked
    // for 16 input registers from 0 gives 01 04 00 00 00 10 and then the CRC.
    putCrc(buffer + 6, crcOf(buffer, 6));
    length = modbusRTU::kRequestLength;
    return packed(true, kPacked, text);
}

} // namespace

std::uint16_t modbusRTU::crc16(const std::uint8_t* data, std::uint16_t length) const
{
    return crcOf(data, length);
}

// Writes two bytes past length, so the frame's buffer must be at least length + 2 long.
void modbusRTU::appendCrc(std::uint8_t* frame, std::size_t length)
{
    putCrc(frame + length, crcOf(frame, length));
}

// Here length counts the CRC too, unlike in appendCrc. The tests run left to right, so a null
// frame or one under 2 bytes is refused before length - 2 is formed.
bool modbusRTU::crcValid(const std::uint8_t* frame, std::size_t length)
{
    return frame && length >= 2 && crcMatches(frame, length - 2, frame + length - 2);
}

// count is sent as given. checkReadReply decodes a reply of 16 registers, so a request meant for
// it asks for 16.
bool modbusRTU::packReadInputRegisters(std::uint8_t* buffer, std::uint8_t& length,
                                       std::uint8_t slave, std::uint16_t firstRegister,
                                       std::uint16_t count, const char** text) const
{
    return packRequest(buffer, length, slave, 0x04, firstRegister, count, text);
}

// A normal answer echoes register and value, so checkWriteSingleReply needs the same two arguments
// to confirm the write.
bool modbusRTU::packWriteSingleRegister(std::uint8_t* buffer, std::uint8_t& length,
                                        std::uint8_t slave, std::uint16_t reg,
                                        std::uint16_t value, const char** text) const
{
    return packRequest(buffer, length, slave, 0x06, reg, value, text);
}

// The frame takes 9 + 2 * count bytes, which the buffer must hold, and values must point to count
// words. At the limit of 127 that makes 263 bytes, more than a std::uint8_t can count, hence the
// wider length than in the other packers.
bool modbusRTU::packWriteMultipleRegisters(std::uint8_t* buffer, std::int32_t& length,
                                           std::uint8_t slave, std::uint16_t firstRegister,
                                           const std::uint16_t* values, std::uint8_t count,
                                           const char** text) const
{
    if (!buffer) {
        length = 0;
        return packed(false, kNoBuffer, text);
    }
    // 127 keeps the byte count (2 x count) within its one byte.
    if (count == 0 || count > 127) {
        length = 0;
        return packed(false, kTooManyRegisters, text);
    }
    buffer[0] = slave;
    buffer[1] = 0x10;
    putWord(buffer + 2, firstRegister);
    putWord(buffer + 4, count);
    buffer[6] = static_cast<std::uint8_t>(2 * count);
    for (std::size_t k = 0; k < count; ++k)
        putWord(buffer + 7 + 2 * k, values[k]);
    // Two registers fill bytes 7 to 10 after a byte count of 4, so the CRC lands at 11 and the
    // length is 13.
    const std::size_t crcAt = 7 + 2 * std::size_t{count};
    putCrc(buffer + crcAt, crcOf(buffer, crcAt));
    length = static_cast<std::int32_t>(crcAt + 2);
    return packed(true, kPacked, text);
}

bool modbusRTU::packModuleConfig(std::uint8_t* buffer, std::uint8_t& length, std::uint16_t word1,
                                 std::uint16_t word2, std::uint16_t word3, std::uint16_t word4,
                                 std::uint16_t word5, std::uint16_t word6, std::uint16_t word7,
                                 const char** text) const
{
    if (!buffer) {
        length = 0;
        return packed(false, kNoBuffer, text);
    }
    // The module's own frame: 0xFF 0xFE stand where address and function would be.
    buffer[0] = 0xFF;
    buffer[1] = 0xFE;
    const std::uint16_t words[7] = {word1, word2, word3, word4, word5, word6, word7};
    for (std::size_t k = 0; k < 7; ++k)
        putWord(buffer + 2 + 2 * k, words[k]);
    constexpr std::size_t crcAt = kConfigFrameLength - 2;
    // The words end at byte 15. The rest is cleared because the CRC covers it, and old contents of
    // the caller's buffer would otherwise go out with the frame.
    for (std::size_t n = 16; n < crcAt; ++n)
        buffer[n] = 0x00;
    putCrc(buffer + crcAt, crcOf(buffer, crcAt));
    length = kConfigFrameLength;
    return packed(true, kPacked, text);
}

// A reply of full length is checked for head, CRC and function before the values are decoded, so a
// refused one leaves the caller's array untouched. On Ok just the code is returned and *text is
// not written.
std::int32_t modbusRTU::checkReadReply(const std::uint8_t* reply, std::uint32_t length,
                                       std::uint8_t slave, std::uint8_t function,
                                       std::uint32_t* values, const char** text) const
{
    std::int32_t code = Ok;
    if (!checkHead(reply, length, slave, code, text))
        return code;
    // The CRC sits at bytes 35, 36 whatever the length; a block too short to hold it and
    // the values is refused here rather than read past its end, unless it is an
    // exception reply, whose CRC follows its code.
    if (length < kReadReplyLength) {
        // 01 84 02 and its CRC, checked for function 0x04, comes back as ExceptionBase + 2. A
        // short block with another function byte falls through to TooShort.
        if (length >= kExceptionReplyLength && reply[1] == static_cast<std::uint8_t>(function | 0x80)) {
            if (!crcMatches(reply, 3, reply + 3))
                return report(CrcMismatch, kCrcError, text);
            return exceptionResult(reply[2], text);
        }
        return report(TooShort, kTooShort, text);
    }
    if (!crcMatches(reply, std::size_t{length} - 2, reply + kReadCrcAt))
        return report(CrcMismatch, kCrcError, text);
    if (reply[1] != function)
        return report(WrongFunction, kWrongFunction, text);
    if (values) {
        // Each value spans two registers, high byte first: value k starts at byte 3 + 4 * k, and
        // the last ends at byte 34, just before the CRC. values must have room for 8. Widening to
        // 32 bits before the shift keeps the top byte out of an int's sign bit.
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint8_t* at = reply + kReadValuesAt + 4 * k;
            values[k] = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                        (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
        }
    }
    return Ok;
}

std::int32_t modbusRTU::checkWriteSingleReply(const std::uint8_t* reply, std::uint32_t length,
                                              std::uint8_t slave, std::uint16_t reg,
                                              std::uint16_t value, const char** text) const
{
    return checkWrite(reply, length, slave, 0x06, reg, value, kValueNotWritten, text);
}

// The echo carries the first register and the count, not the values, so Ok confirms how many
// registers the module reports as written, not what they hold.
std::int32_t modbusRTU::checkWriteMultipleReply(const std::uint8_t* reply, std::uint32_t length,
                                                std::uint8_t slave, std::uint16_t firstRegister,
                                                std::uint8_t count, const char** text) const
{
    return checkWrite(reply, length, slave, 0x10, firstRegister, count, kCountMismatch, text);
}
