// configuration_secrets.cpp: the secrets of configurations.xml, in the clear and by reference.
#include "detail/configuration_secrets.h"

#include "secret_masking.h"
#include "secret_references.h"
#include "text_util.h"

namespace configuration_secrets {
namespace {

// Answers two questions about a parsed configurations.xml by walking the same parameter elements:
// whether a secret stands there in the clear, and which parameters use a reference instead.
std::vector<xmlNode*> parameterElements(xmlDoc* doc)
{
    return xml_util::elementsAtPath(xmlDocGetRootElement(doc), {"parameters", "priority", "p", "parameter"});
}

} // namespace

bool holdsSecret(xmlDoc* doc, const std::function<bool(const std::string&)>& is_sensitive)
{
    for (const xmlNode* parameter : parameterElements(doc)) {
        // A value that is only a reference leaves nothing here, so a sensitive name alone does not
        // count.
        const std::string clear = secret_references::clearText(xml_util::nodeText(parameter));
        // Tested whatever the name, since a connection string can hold a password under a
        // parameter not marked sensitive.
        if (!secret_masking::secretSpans(clear).empty()) return true;
        if (!text_util::trimWhitespace(clear).empty() && is_sensitive(xml_util::attribute(parameter, "name")))
            return true;
    }
    return false;
}

std::vector<std::string> referencedParameters(xmlDoc* doc)
{
    std::vector<std::string> names;
    for (const xmlNode* parameter : parameterElements(doc)) {
        // One reference within a longer value is enough.
        if (secret_references::holdsReference(xml_util::nodeText(parameter)))
            names.push_back(xml_util::attribute(parameter, "name"));
    }
    return names;
}

} // namespace configuration_secrets
