// sensitive_values.cpp: the values of sensitive parameters in product files, and diffs with every secret masked.
#include "sensitive_values.h"

#include "app_data.h"
#include "detail/configuration_secrets.h"
#include "detail/xml_util.h"
#include "platform_files.h"
#include "platform_paths.h"
#include "regex_util.h"
#include "unified_diff.h"

#include <algorithm>
#include <filesystem>

namespace sensitive_values {
namespace {

using secret_masking::Span;

// The spans of a side that fall on the line [offset, offset + line.size()), relative to the line.
std::vector<Span> spansOnLine(const std::vector<Span>& spans, std::size_t offset, std::size_t length)
{
    std::vector<Span> on_line;
    for (const Span& span : spans) {
        if (span.end <= offset || span.begin >= offset + length) continue;
        on_line.push_back({std::max(span.begin, offset) - offset, std::min(span.end, offset + length) - offset});
    }
    return on_line;
}

// The texts of the spans, in order.
std::vector<std::string_view> spanTexts(std::string_view text, const std::vector<Span>& spans)
{
    std::vector<std::string_view> values;
    values.reserve(spans.size());
    for (const Span& span : spans)
        values.push_back(text.substr(span.begin, span.end - span.begin));
    return values;
}

// The values (group 2, not empty) of every match of pattern in text; none for a pattern that does not compile or gives
// up: import and its dry run fail on the same pattern anyway.
void addValueSpans(std::string_view text, const std::string& pattern, std::vector<Span>& spans)
{
    try {
        const regex_util::Regex regex(pattern);
        for (const regex_util::Match& match : regex.findAll(text, regex_util::Subject::ValidUtf8)) {
            if (match.groups.size() < 3 || match.groups[2].first == regex_util::Match::UNSET) continue;
            const auto [begin, end] = match.groups[2];
            if (end > begin) spans.push_back({begin, end});
        }
    } catch (const regex_util::RegexError&) {
    }
}

// The spans sorted, with those that overlap or touch made one.
std::vector<Span> mergedSpans(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

} // namespace

std::vector<Span> valueSpans(const app_data::Catalogue& catalogue, std::string_view text, const std::string& path,
                             const std::string& root, const std::string& version,
                             const std::vector<std::string>& referenced)
{
    std::vector<Span> spans;
    const std::string key = platform::pathIdentity(path);
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
        const bool sensitive = parameter.isSensitive() || std::find(referenced.begin(), referenced.end(),
                                                                    parameter.getParameterName()) != referenced.end();
        if (!entry || !sensitive) continue;
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
            const std::string file = platform::productFilePath(root, entry->relative_filepaths[i]);
            if (file == path || platform::pathIdentity(file) == key)
                addValueSpans(text, entry->files_regex_patterns[i], spans);
        }
    }
    return mergedSpans(std::move(spans));
}

std::vector<std::string> referencedParameters(const std::string& config_path)
{
    try {
        const auto doc = xml_util::parseXmlFile(config_path);
        return configuration_secrets::referencedParameters(doc.get());
    } catch (const platform::FileError&) {
        return {};
    }
}

ShownDiff maskedDiff(std::string_view before, std::string_view after, const std::vector<Span>& before_spans,
                     const std::vector<Span>& after_spans, std::string_view name)
{
    const auto shown = [](const std::vector<Span>& spans) {
        return [&spans](std::string_view line, std::size_t offset) {
            return secret_masking::maskSpans(line, spansOnLine(spans, offset, line.size()));
        };
    };
    // The secrets found in the whole texts too: a line shows a value whose key stands on a line before it
    // (<add key="SmtpPassword"\n value="..." />).
    const auto with_found = [](std::string_view text, const std::vector<Span>& given) {
        std::vector<Span> all = given;
        const std::vector<Span> found = secret_masking::secretSpans(text);
        all.insert(all.end(), found.begin(), found.end());
        return mergedSpans(std::move(all));
    };
    const std::vector<Span> before_all = with_found(before, before_spans);
    const std::vector<Span> after_all = with_found(after, after_spans);
    ShownDiff diff;
    diff.text = unified_diff::unifiedDiff(before, after, name, name, 3, shown(before_all), shown(after_all));
    diff.secret_changed = spanTexts(before, before_all) != spanTexts(after, after_all);
    return diff;
}

} // namespace sensitive_values
