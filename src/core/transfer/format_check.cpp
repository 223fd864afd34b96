// format_check.cpp: JSON through nlohmann-json's event parser (no document is built), XML through libxml2.
#include "format_check.h"

#include "detail/xml_util.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace format_check {
namespace {

bool endsWith(std::string_view path, std::string_view suffix)
{
    if (path.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// Takes every event and keeps only the first error: the text is checked, not kept.
class JsonChecker : public nlohmann::json_sax<nlohmann::json>
{
  public:
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return true; }
    bool start_object(std::size_t /*elements*/) override { return true; }
    bool key(string_t& /*value*/) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t /*elements*/) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t /*position*/, const std::string& last_token,
                     const nlohmann::detail::exception& error) override
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error while parsing value -
        // invalid literal; last read: '...'; expected ..." without the bracketed id and without what it read last,
        // which is the file's text and may be part of a password.
        problem = error.what();
        const std::size_t id_end = problem.find("] ");
        if (!problem.empty() && problem.front() == '[' && id_end != std::string::npos) problem.erase(0, id_end + 2);
        const std::string quoted = "; last read: '" + last_token + "'";
        const std::size_t last_read = problem.find(quoted);
        if (last_read != std::string::npos) {
            problem.erase(last_read, quoted.size());
        } else if (const std::size_t cut = problem.find("; last read:"); cut != std::string::npos) {
            problem.erase(cut); // not as expected: everything after it goes
        }
        return false;
    }

    std::string problem;
};

} // namespace

Format formatOf(std::string_view path)
{
    if (endsWith(path, ".json")) return Format::Json;
    if (endsWith(path, ".config") || endsWith(path, ".xml")) return Format::Xml;
    return Format::None;
}

const char* formatName(Format format)
{
    return format == Format::Json ? "JSON" : format == Format::Xml ? "XML" : "";
}

std::optional<std::string> parseProblem(Format format, std::string_view text)
{
    if (format == Format::Xml) return xml_util::wellFormedProblem(text);
    if (format != Format::Json) return std::nullopt;
    JsonChecker checker;
    const bool parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &checker,
                                                  nlohmann::json::input_format_t::json, true, true);
    if (parsed) return std::nullopt;
    return checker.problem.empty() ? std::string("not valid JSON") : checker.problem;
}

} // namespace format_check
