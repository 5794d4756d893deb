// Build tool: turns a Qt Linguist catalogue (.ts) into a C++ table of its finished
// entries, so that a program without Qt speaks the window's translations.
//   CatalogueTable IN.ts OUT.cpp

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string Unescape(const std::string& s)
{
    static const struct {
        const char* entity;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        bool replaced = false;
        for (const auto& e : entities) {
            const std::string entity = e.entity;
            if (s.compare(k, entity.size(), entity) == 0) {
                out += e.c;
                k += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += s[k];
    }
    return out;
}

// A C++ string literal of `s` (UTF-8 bytes kept, escapes for the rest).
std::string Literal(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\%03o", c);
            out += b;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// The text between <tag...> and </tag> from `from`, or npos.
std::size_t Element(const std::string& xml, const std::string& tag, std::size_t from, std::size_t end,
                    std::string& text, std::string& attributes)
{
    const std::size_t open = xml.find("<" + tag, from);
    if (open == std::string::npos || open >= end)
        return std::string::npos;
    const std::size_t close = xml.find('>', open);
    attributes = xml.substr(open + 1 + tag.size(), close - open - 1 - tag.size());
    if (xml[close - 1] == '/') {
        text.clear();
        return close + 1;
    }
    const std::size_t stop = xml.find("</" + tag + ">", close);
    text = xml.substr(close + 1, stop - close - 1);
    return stop + tag.size() + 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: CatalogueTable IN.ts OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by CatalogueTable; do not edit.\n"
        << "#include \"lang/ProgramText.h\"\n\n"
        << "const ProgramText::Entry ProgramText::kEnglish[] = {\n";
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t contextOpen = xml.find("<context>", at);
        if (contextOpen == std::string::npos)
            break;
        const std::size_t contextEnd = xml.find("</context>", contextOpen);
        std::string name, attributes;
        std::size_t pos = Element(xml, "name", contextOpen, contextEnd, name, attributes);
        while (pos != std::string::npos) {
            std::string message;
            pos = Element(xml, "message", pos, contextEnd, message, attributes);
            if (pos == std::string::npos)
                break;
            const bool counted = attributes.find("numerus=\"yes\"") != std::string::npos;
            std::string source, translation, sourceAttributes, translationAttributes;
            if (Element(message, "source", 0, message.size(), source, sourceAttributes) == std::string::npos ||
                Element(message, "translation", 0, message.size(), translation, translationAttributes) ==
                    std::string::npos)
                continue;
            // Unfinished entries are left out, as lrelease leaves them out.
            if (translationAttributes.find("unfinished") != std::string::npos || translation.empty())
                continue;
            // A counted text's forms (one, more) in one entry, apart by ProgramText::kFormSeparator.
            if (counted) {
                std::string forms, form, formAttributes;
                for (std::size_t next = Element(translation, "numerusform", 0, translation.size(), form, formAttributes);
                     next != std::string::npos;
                     next = Element(translation, "numerusform", next, translation.size(), form, formAttributes))
                    forms += (forms.empty() ? "" : "\x1f") + form;
                translation = forms;
            }
            out << "    {" << Literal(Unescape(name)) << ", " << Literal(Unescape(source)) << ", "
                << Literal(Unescape(translation)) << "},\n";
            ++count;
        }
        at = contextEnd;
    }
    out << "};\n\nconst std::size_t ProgramText::kEnglishCount = " << count << ";\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file ? 0 : 1;
}
