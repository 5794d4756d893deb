// Any bytes as a channel map's CSV: the reader stays inside the text, refuses with a
// reason or gives entries that pass the map's own check for their module's type, and
// what it gives, written out and read again, is the same map.

#include "records/ChannelMap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const ModuleList& Modules()
{
    static const ModuleList list = [] {
        ModuleList l;
        std::string error;
        l.Add({1, 0, ""}, error); // KTQ-8I
        l.Add({2, 1, ""}, error); // KTQ-8V
        l.Add({3, 2, ""}, error); // KTQ-4V4I
        return l;
    }();
    return list;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Phrase error;
    const auto map = ChannelMap::FromText(text, &Modules(), error);
    if (!map) {
        if (error.Empty())
            Fail("refused without a reason");
        return 0;
    }
    for (const ChannelEntry& e : map->Entries()) {
        const WatchedModule* m = Modules().Find(e.address);
        if (!ChannelMap::Check(e, m ? std::optional<int>(m->type) : std::nullopt).Empty())
            Fail("an entry the check refuses");
    }
    const std::string written = map->ToText();
    Phrase again;
    const auto reread = ChannelMap::FromText(written, &Modules(), again);
    if (!reread)
        Fail("what was written does not read back");
    if (reread->ToText() != written || reread->Entries().size() != map->Entries().size())
        Fail("what was written reads back as another map");
    return 0;
}
