/*
 * Incoming bytes collect in one buffer that is parsed from its front, so a reply may span several
 * Add calls. Whole replies that pass their check are returned, bytes that cannot begin one are
 * dropped and mark noise, and an unfinished beginning stays buffered. Settle breaks up that
 * leftover once the line has gone quiet.
 */
#include "module/LateReplyReader.h"

#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"

namespace {

constexpr std::size_t kExceptionLength = 5;
// Modbus marks an exception by setting the function code's high bit: 0x04 comes back as 0x84.
constexpr std::uint8_t kExceptionFunction = KtqModule::kReadFunction | 0x80;
constexpr std::uint8_t kByteCount = 2 * KtqModule::kRegisterCount;

// Stateless; a copy of its own keeps this library free of the program's instance.
const modbusRTU replyCodec;

} // namespace

std::vector<LateReplyReader::Reply> LateReplyReader::Add(const std::uint8_t* data, std::size_t length)
{
    if (data && length > 0)
        m_bytes.insert(m_bytes.end(), data, data + length);
    std::vector<Reply> replies;
    std::size_t at = 0;
    // One byte at a time past anything that cannot begin a reply, so a whole reply
    // behind noise is still read.
    auto skip = [&] {
        m_noise = true;
        ++at;
    };
    while (at < m_bytes.size()) {
        const std::uint8_t* p = m_bytes.data() + at;
        const std::size_t left = m_bytes.size() - at;
        // Address 0 is the Modbus broadcast, which no device answers.
        if (p[0] == 0) {
            skip();
            continue;
        }
        if (left < 2)
            break;
        if (p[1] == KtqModule::kReadFunction) {
            // Tested as soon as the third byte is in, so a false beginning does not hold back a
            // reply behind it.
            if (left >= 3 && p[2] != kByteCount) {
                skip();
                continue;
            }
            if (left < KtqModule::kReadReplyLength)
                break;
            Reply r;
            r.address = p[0];
            // The frame's own address is passed as the expected one, so the caller must decide
            // whose reply it is.
            if (replyCodec.checkReadReply(p, KtqModule::kReadReplyLength, p[0], KtqModule::kReadFunction,
                                     r.raw.data()) != modbusRTU::Ok) {
                skip();
                continue;
            }
            replies.push_back(r);
            at += KtqModule::kReadReplyLength;
        } else if (p[1] == kExceptionFunction) {
            if (left < kExceptionLength)
                break;
            if (!modbusRTU::crcValid(p, kExceptionLength)) {
                skip();
                continue;
            }
            Reply r;
            r.address = p[0];
            r.exception = true;
            r.code = p[2];
            replies.push_back(r);
            at += kExceptionLength;
        } else {
            skip();
        }
    }
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return replies;
}

std::vector<LateReplyReader::Reply> LateReplyReader::Settle()
{
    std::vector<Reply> replies;
    // Each round drops the front byte, so the loop ends; the empty Add rescans what is left.
    while (!m_bytes.empty()) {
        m_noise = true;
        m_bytes.erase(m_bytes.begin());
        for (const Reply& r : Add(nullptr, 0))
            replies.push_back(r);
    }
    return replies;
}

bool LateReplyReader::TakeNoise()
{
    const bool noise = m_noise;
    m_noise = false;
    return noise;
}

void LateReplyReader::Clear()
{
    m_bytes.clear();
    m_noise = false;
}
