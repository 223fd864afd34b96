// configuration_secrets.h: the secrets that configurations.xml holds: whether it holds one in the clear (then it is
// written owner-only), and which parameters name theirs by a secret reference. Used by core .cpp files only (it
// includes libxml2 through xml_util.h).
#pragma once

#include "detail/xml_util.h"

#include <functional>
#include <string>
#include <vector>

namespace configuration_secrets {

// Whether the document holds a secret in the clear: a parameter that is_sensitive names with a value that is not
// blank once its secret references are left out, or a value whose clear text holds a secret that secret_masking
// finds (the password in a connection string, the database list's included).
bool holdsSecret(xmlDoc* doc, const std::function<bool(const std::string&)>& is_sensitive);

// The parameters whose stored values hold a secret reference, in document order.
std::vector<std::string> referencedParameters(xmlDoc* doc);

} // namespace configuration_secrets
