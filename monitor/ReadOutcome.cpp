/*
 * Turns the answer to one read of a module's channels into an outcome: good with its values, bad
 * with a reason, or no reply.
 */
#include "ReadOutcome.h"

#include "KtqModule.h"
#include "modbusRTU.h"

namespace {

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU codec;

} // namespace

ReadOutcome ReadOutcome::FromReply(const std::uint8_t* reply, std::size_t length, std::uint8_t address)
{
    ReadOutcome o;
    if (!reply || length == 0)
        return NoReply();
    std::uint32_t raw[KtqModule::kChannels] = {};
    const char* text = nullptr;
    // The codec checks the reply and fills raw; text stays null if it names no reason, and the
    // general message below is used instead.
    o.result = codec.checkReadReply(reply, static_cast<std::uint32_t>(length), address,
                                    KtqModule::kReadFunction, raw, &text);
    if (o.result == modbusRTU::Ok) {
        o.kind = Kind::Good;
        o.text = "正常";
        // Only a good reply gets here, so a bad one leaves values as they were constructed.
        for (int k = 0; k < KtqModule::kChannels; ++k)
            o.values[static_cast<std::size_t>(k)] =
                KtqModule::DisplayedValue(KtqModule::ChannelValue(raw[k]));
        return o;
    }
    o.kind = Kind::BadReply;
    o.text = text ? text : "解析数据出错···";
    return o;
}

ReadOutcome ReadOutcome::NoReply()
{
    ReadOutcome o;
    o.kind = Kind::NoReply;
    o.text = "从机无应答";
    return o;
}
