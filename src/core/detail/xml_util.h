// xml_util.h: libxml2 wrappers for the core modules. Used by core .cpp files only; public headers never include it.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml_util {

struct XmlFree
{
    void operator()(xmlDoc* p) const noexcept { xmlFreeDoc(p); }
    void operator()(xmlParserCtxt* p) const noexcept { xmlFreeParserCtxt(p); }
    void operator()(xmlChar* p) const noexcept { xmlFree(p); }
    void operator()(xmlNode* p) const noexcept { xmlFreeNode(p); }
    void operator()(xmlBuffer* p) const noexcept { xmlBufferFree(p); }
};
template <class T> using XmlPtr = std::unique_ptr<T, XmlFree>;

// Parse without loading any DTD or external entity and without network access. Only the five predefined entities
// and character references are taken: a document that declares an entity, or refers to any other, is refused.
// Both throw platform::FileError naming `name` (the path), the line and the reason.
XmlPtr<xmlDoc> parseXmlFile(const std::string& path, const std::string& shown = "");
XmlPtr<xmlDoc> parseXmlString(const std::string& content, const std::string& name);
// Why the text is not a well-formed XML document ("line <l>, column <c>: <libxml2's message>"), parsed as above (so
// a document with entities of its own counts as not well-formed); nothing when it is one.
std::optional<std::string> wellFormedProblem(std::string_view text);

// The element's text ("" when it has none); attribute values ("" when missing, *present tells which).
std::string nodeText(const xmlNode* node);
std::string attribute(const xmlNode* node, const char* name, bool* present = nullptr);
bool hasName(const xmlNode* node, const char* name);

// Child elements, optionally only those with the tag `name`.
std::vector<xmlNode*> childElements(const xmlNode* node, const char* name = nullptr);
// The first child element with tag `name` whose attribute `attr` equals value (any when attr is null).
xmlNode* firstChild(const xmlNode* node, const char* name, const char* attr = nullptr,
                    const std::string& value = std::string());
// All elements reached from `from` by following the path of tags (for example {"parameters", "priority", "p"}),
// in document order.
std::vector<xmlNode*> elementsAtPath(xmlNode* from, const std::vector<const char*>& path);

// Replaces the element's content with value as plain text (no entity parsing). Returns false and changes nothing
// when the value holds a character that XML 1.0 does not allow.
bool setText(xmlNode* node, const std::string& value);

// Re-indents the white space between elements: every element, comment and processing instruction starts a line of
// its own, indented with one tab per level below the root. Text that is not only white space stays as it is.
void indentTree(xmlNode* root);
// The document as UTF-8 without an XML declaration (as it stands; no indentation added).
std::string serialise(xmlDoc* doc);
// The one routine by which configurations.xml and the other XML files are rewritten: indent, serialise, write
// (owner_only: the file is made its owner's alone, platform::FileAccess::OwnerOnly).
void writeIndentedXml(xmlDoc* doc, const std::string& path, const std::string& shown = "", bool owner_only = false);

} // namespace xml_util
