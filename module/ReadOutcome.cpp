/*
 * Turns the bytes of one read, or their absence, into a kind, a text and, when good, eight channel
 * values. FromReply lets the codec check the bytes and sorts its result code; NoReply and Late
 * build the outcomes that have no bytes to check. Hint and ErrorWord then work from the stored
 * kind and result code alone, so a new code sorted in FromReply may need a branch in both.
 */
#include "module/ReadOutcome.h"

#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"

namespace {

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU readCodec;

} // namespace

ReadOutcome ReadOutcome::FromReply(const std::uint8_t* reply, std::size_t length, std::uint8_t address)
{
    ReadOutcome o;
    if (!reply || length == 0)
        return NoReply();
    std::uint32_t raw[KtqModule::kChannels] = {};
    const char* text = nullptr;
    o.result = readCodec.checkReadReply(reply, static_cast<std::uint32_t>(length), address,
                                    KtqModule::kReadFunction, raw, &text);
    if (o.result == modbusRTU::Ok) {
        o.kind = Kind::Good;
        o.text = QT_TRANSLATE_NOOP("ReadOutcome", "正常");
        // Values are filled for a good read only; every other outcome leaves them at zero, so test
        // the kind before using them.
        for (int k = 0; k < KtqModule::kChannels; ++k)
            o.values[static_cast<std::size_t>(k)] =
                KtqModule::DisplayedValue(KtqModule::ChannelValue(raw[k]));
        return o;
    }
    // A gateway saying nothing answered behind it: no reply, in its words.
    if (modbusRTU::IsGatewayNoTarget(o.result)) {
        // The result code stays in the outcome: Hint uses it to point behind the gateway, while
        // ErrorWord goes by the kind and gives "no-reply".
        o.kind = Kind::NoReply;
        o.text = text;
        o.textContext = modbusRTU::kTextContext;
        return o;
    }
    o.kind = Kind::BadReply;
    if (text) {
        // The codec's text is translated in the codec's context, so the two are set together; the
        // fallback below keeps this class's own context.
        o.text = text;
        o.textContext = modbusRTU::kTextContext;
    } else {
        o.text = QT_TRANSLATE_NOOP("ReadOutcome", "解析数据出错···");
    }
    return o;
}

ReadOutcome ReadOutcome::NoReply()
{
    ReadOutcome o;
    o.kind = Kind::NoReply;
    o.text = QT_TRANSLATE_NOOP("ReadOutcome", "从机无应答");
    return o;
}

ReadOutcome ReadOutcome::Late(std::chrono::microseconds after)
{
    ReadOutcome o;
    o.kind = Kind::Late;
    o.text = QT_TRANSLATE_NOOP("ReadOutcome", "迟到");
    o.after = after;
    return o;
}

long long ReadOutcome::LateMs() const
{
    // Rounds to the nearest millisecond, halves up: 1499 us gives 1, 1500 us gives 2.
    return static_cast<long long>((after.count() + 500) / 1000);
}

std::string ReadOutcome::Hint() const
{
    switch (kind) {
    case Kind::Good: return {};
    case Kind::NoReply:
        if (modbusRTU::IsGatewayNoTarget(result))
            return QT_TRANSLATE_NOOP("ReadOutcome", "请检查: 网关后面该地址的模块, 网关串口的波特率和校验位, 网关到模块的接线");
        return QT_TRANSLATE_NOOP("ReadOutcome", "请检查: 模块地址、波特率和校验位是否与模块一致, 接线 (A/B 是否接反), 模块是否上电");
    case Kind::Late:
        return QT_TRANSLATE_NOOP("ReadOutcome", "模块回答得太晚: 请为它设定比\"迟到\"时间更长的应答时限, 或检查线路是否过忙");
    case Kind::BadReply: break;
    }
    if (result == modbusRTU::CrcMismatch)
        return QT_TRANSLATE_NOOP("ReadOutcome", "请检查: 接线、屏蔽和终端电阻, 线路上有干扰");
    if (result == modbusRTU::WrongSlave)
        return QT_TRANSLATE_NOOP("ReadOutcome", "另一个地址的模块回答了: 请检查是否有两个模块使用同一地址");
    if (modbusRTU::IsException(result))
        return QT_TRANSLATE_NOOP("ReadOutcome", "模块拒绝了读取请求: 请检查模块的型号和类型");
    return QT_TRANSLATE_NOOP("ReadOutcome", "回答不完整或无法识别: 请检查波特率、校验位和接线");
}

std::string ReadOutcome::ErrorWord() const
{
    switch (kind) {
    case Kind::Good: return {};
    case Kind::NoReply: return "no-reply";
    case Kind::Late: return "late";
    case Kind::BadReply: break;
    }
    if (result == modbusRTU::CrcMismatch)
        return "crc";
    if (result == modbusRTU::WrongSlave)
        return "wrong-address";
    if (modbusRTU::IsException(result))
        return "exception";
    return "bad-reply";
}
