/*
 * Translates messages through the generated table of English entries. The caller sets the language
 * with SetLanguage, for which FromSettingsAndLocale gives a value; until then texts stay in the
 * Chinese source. Tr looks up one text, and Of uses it for a Phrase, resolving nested arguments
 * first and filling them into the translated pattern.
 */
#include "lang/ProgramText.h"

#include "lang/LanguageSettings.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

Language g_language = Language::Chinese;

const std::map<std::pair<std::string, std::string>, const char*>& Table()
{
    // Built at the first lookup in English and then kept. emplace keeps the first of two entries
    // with the same context and source.
    static const auto table = [] {
        std::map<std::pair<std::string, std::string>, const char*> t;
        for (std::size_t k = 0; k < ProgramText::kEnglishCount; ++k) {
            const ProgramText::Entry& e = ProgramText::kEnglish[k];
            t.emplace(std::make_pair(std::string(e.context), std::string(e.source)), e.english);
        }
        return t;
    }();
    return table;
}

} // namespace

void ProgramText::SetLanguage(Language language)
{
    g_language = language;
}

Language ProgramText::Current()
{
    return g_language;
}

Language ProgramText::FromSettingsAndLocale()
{
    const std::string path = LanguageSettings::DefaultPath();
    // A load error is not reported here; the preference that came back is used, which is System
    // when no line was understood.
    const LanguagePreference kept =
        path.empty() ? LanguagePreference::System : LanguageSettings::Load(path).preference;
    return LanguageChoice::Decide(kept, LanguageChoice::ProcessEnvironment());
}

std::string ProgramText::Tr(const char* context, const std::string& source)
{
    if (g_language != Language::English || source.empty())
        return source;
    const auto& table = Table();
    const auto it = table.find({context ? context : "", source});
    return it == table.end() ? source : std::string(it->second);
}

std::string ProgramText::Of(const Phrase& phrase)
{
    if (phrase.IsValue())
        return phrase.Value();
    std::vector<std::string> values;
    values.reserve(phrase.Args().size());
    for (const Phrase& arg : phrase.Args())
        values.push_back(Of(arg));
    std::string pattern = Tr(phrase.Context(), phrase.Pattern());
    // An entry "A\x1fB" gives "A" for a count of 1 and "B" for any other count, 0 included. A
    // pattern without the separator, such as an untranslated one, is used whole.
    if (phrase.IsCounted()) {
        // The catalogue's forms for one and for more, as the table keeps them.
        if (const std::size_t split = pattern.find(ProgramText::kFormSeparator); split != std::string::npos)
            pattern = phrase.Count() == 1 ? pattern.substr(0, split) : pattern.substr(split + 1);
        pattern = Phrase::FillCount(pattern, phrase.Count());
    }
    return Phrase::Fill(pattern, values);
}
