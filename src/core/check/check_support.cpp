// check_support.cpp: the helpers that the installation check, the catalogue check and the derivation share.
#include "check_support.h"

#include "installation_check.h"
#include "platform.h"
#include "platform_files.h"
#include "root_folder.h"
#include "secret_masking.h"
#include "text_util.h"
#include "utf8_util.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace check_support {

using installation_check::CheckError;

namespace {

// Turns what root_folder finds wrong with a root into a CheckError, and works out which text of a
// match an insertion loses. Both folder checks hand their finding to one switch, so a problem
// reads the same whichever check met it, and return normally only when there is none. Only a root
// reported as missing carries Missing::Root, which a front end can act on.
void requireNoFinding(const root_folder::Finding& finding, const std::string& root)
{
    switch (finding.problem) {
    case root_folder::Problem::None:
        return;
    case root_folder::Problem::Missing:
        throw CheckError("no root folder: store the import root folder", CheckError::Missing::Root);
    case root_folder::Problem::NotAFolder:
        throw CheckError("\"" + text_util::showUnprintable(root) + "\" is not a folder");
    default:
        throw CheckError(finding.text);
    }
}

} // namespace

void requireFolder(const std::string& root)
{
    requireNoFinding(root_folder::check(root, "the import root folder"), root);
}

void requireInstallation(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version)
{
    requireNoFinding(root_folder::checkInstallation(catalogue, root, version, "the import root folder"), root);
}

// Sweeps the match from left to right and keeps the gaps between groups. For a match 0 to 10 with
// groups 2-4, 4-7 and 7-9, the pieces are 0-2 and 9-10, given as a list.
std::string droppedText(std::string_view text, const regex_util::Match& match)
{
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    for (std::size_t group = 1; group <= CATALOGUE_GROUPS && group < match.groups.size(); ++group) {
        const auto [begin, end] = match.groups[group];
        // An optional group that took no part has no offsets to subtract.
        if (begin != regex_util::Match::UNSET) covered.emplace_back(begin, end);
    }
    // The sweep needs ascending starts, and group numbers need not follow text order.
    std::sort(covered.begin(), covered.end());
    std::vector<std::string> pieces;
    std::size_t at = match.begin;
    for (const auto& [begin, end] : covered) {
        // A group captured in a lookahead can begin past the match, so the gap is cut at its end.
        if (begin > at && at < match.end) pieces.emplace_back(text.substr(at, std::min(begin, match.end) - at));
        // A nested group ends before its outer one; max keeps the sweep from stepping back and
        // reporting covered text.
        at = std::max(at, end);
    }
    if (at < match.end) pieces.emplace_back(text.substr(at, match.end - at));
    if (pieces.empty()) return "";
    // Shown to the user: each piece with its secrets masked before it is quoted.
    for (std::string& piece : pieces)
        piece = secret_masking::maskSecrets(piece);
    return pieces.size() == 1 ? text_util::quoteLiteral(pieces.front()) : text_util::listLiteral(pieces);
}

} // namespace check_support
