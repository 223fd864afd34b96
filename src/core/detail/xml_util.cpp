// xml_util.cpp: safe parsing, element lookup, tab indentation and writing of XML documents.
#include "detail/xml_util.h"

#include "platform_files.h"
#include "text_files.h"
#include "text_util.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstring>

namespace xml_util {
namespace {

// No DTD is loaded and no entity is ever declared (see Refusal): a document cannot make the parser read other files
// or the network, and no entity can blow up in memory.
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The first entity declaration or entity reference that the parser met, if any. Only the five predefined entities
// and character references are taken: an entity of the document's own would be left unexpanded and its value read
// as empty, so such a document is refused as a whole.
struct Refusal
{
    std::string reason;
    int line = 0;
};

void refuse(void* ctx, const std::string& reason)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    auto* refusal = static_cast<Refusal*>(ctxt->_private);
    if (refusal->reason.empty()) {
        refusal->reason = reason;
        refusal->line = xmlSAX2GetLineNumber(ctxt);
    }
    xmlStopParser(ctxt);
}

void onEntityDecl(void* ctx, const xmlChar* /*name*/, int /*type*/, const xmlChar* /*public_id*/,
                  const xmlChar* /*system_id*/, xmlChar* /*content*/)
{
    refuse(ctx, "entity declarations are not supported");
}

void onUnparsedEntityDecl(void* ctx, const xmlChar* /*name*/, const xmlChar* /*public_id*/,
                          const xmlChar* /*system_id*/, const xmlChar* /*notation*/)
{
    refuse(ctx, "entity declarations are not supported");
}

// The parser asks for every entity that is not one of the predefined five; none is ever declared. The entity's name
// is not repeated: it is the document's text, which may be part of a value.
xmlEntity* onGetEntity(void* ctx, const xmlChar* /*name*/)
{
    refuse(ctx, "an entity reference is not supported (only &amp; &lt; &gt; &quot; &apos; and character references "
                "are)");
    return nullptr;
}

xmlEntity* onGetParameterEntity(void* ctx, const xmlChar* /*name*/)
{
    refuse(ctx, "a parameter entity reference is not supported");
    return nullptr;
}

// The kind of a libxml2 error in words of our own: libxml2's messages quote names and text of the document, which
// may be part of a password ("Couldn't find end of Start Tag Me123").
const char* errorKind(int code)
{
    switch (code) {
    case XML_ERR_NO_MEMORY:
        return "out of memory";
    case XML_ERR_DOCUMENT_EMPTY:
        return "the document is empty";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        return "extra content after the document's end";
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
        return "an invalid character reference";
    case XML_ERR_INVALID_CHAR:
        return "a character that XML does not allow";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return "an entity or character reference without its \";\"";
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
        return "a quoted string that is not started or not closed";
    case XML_ERR_LT_IN_ATTRIBUTE:
        return "a \"<\" in an attribute value";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
        return "an attribute value without its opening quote";
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
        return "an attribute value without its closing quote";
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
        return "an attribute without a value";
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return "an attribute given twice in one element";
    case XML_ERR_COMMENT_NOT_FINISHED:
        return "a comment that is not closed";
    case XML_ERR_PI_NOT_FINISHED:
        return "a processing instruction that is not closed";
    case XML_ERR_CDATA_NOT_FINISHED:
        return "a CDATA section that is not closed";
    case XML_ERR_RESERVED_XML_NAME:
        return "an XML declaration that is not at the start";
    case XML_ERR_SPACE_REQUIRED:
        return "white space is missing";
    case XML_ERR_NAME_REQUIRED:
        return "a name is missing or begins with a character that no name may begin with";
    case XML_ERR_GT_REQUIRED:
        return "a tag that does not end with \">\"";
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_TAG_NOT_FINISHED:
        return "an element that is not closed";
    case XML_ERR_EQUAL_REQUIRED:
        return "an \"=\" is missing";
    case XML_ERR_TAG_NAME_MISMATCH:
        return "a closing tag that does not match the element's opening tag";
    case XML_ERR_NOT_WELL_BALANCED:
        return "the tags are not balanced";
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return "an entity reference is not supported";
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_INVALID_ENCODING:
        return "bytes that are not in the document's encoding";
    case XML_ERR_DOCTYPE_NOT_FINISHED:
        return "a document type declaration that is not closed";
    default:
        return nullptr;
    }
}

std::string errorText(xmlParserCtxt* ctxt, const std::string& name)
{
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (!error) return name + ": not a well-formed XML document";
    const char* kind = errorKind(error->code);
    const std::string reason =
        kind ? std::string(kind) : "not well-formed (parser error " + std::to_string(error->code) + ")";
    return name + ": line " + std::to_string(error->line) + ", column " + std::to_string(error->int2) + ": " + reason;
}

const char* text(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

const xmlChar* xml(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

bool isStructural(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE;
}

bool isBlank(const xmlNode* node)
{
    if (node->type != XML_TEXT_NODE) return false;
    for (const xmlChar* c = node->content; c && *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    }
    return true;
}

// Replaces the run of nodes [first, before) by one text node `indent` when the run is empty or white space only.
void setGap(xmlNode* parent, xmlNode* first, xmlNode* before, const std::string& indent)
{
    for (xmlNode* node = first; node != before; node = node->next) {
        if (!isBlank(node)) return; // real text stays as it is
    }
    for (xmlNode* node = first; node != before;) {
        xmlNode* next = node->next;
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        node = next;
    }
    xmlNode* gap = xmlNewDocTextLen(parent->doc, xml(indent.c_str()), static_cast<int>(indent.size()));
    if (before) {
        xmlAddPrevSibling(before, gap);
    } else {
        // xmlAddChild would merge the gap into a preceding text node; there is none here, the run was removed.
        xmlAddChild(parent, gap);
    }
}

void indentElement(xmlNode* element, int level)
{
    // An element without child elements holds a value: its content, comments included, stays byte for byte.
    bool has_elements = false;
    for (xmlNode* child = element->children; child; child = child->next)
        has_elements |= child->type == XML_ELEMENT_NODE;
    if (!has_elements) return;

    const std::string inner = "\n" + std::string(static_cast<std::size_t>(level + 1), '\t');
    const std::string outer = "\n" + std::string(static_cast<std::size_t>(level), '\t');
    std::vector<xmlNode*> structural;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (isStructural(child)) structural.push_back(child);
    }
    setGap(element, element->children, structural.front(), inner);
    for (std::size_t i = 0; i < structural.size(); ++i) {
        xmlNode* after = structural[i]->next;
        xmlNode* until = i + 1 < structural.size() ? structural[i + 1] : nullptr;
        setGap(element, after, until, i + 1 < structural.size() ? inner : outer);
    }
    for (xmlNode* child : structural) {
        if (child->type == XML_ELEMENT_NODE) indentElement(child, level + 1);
    }
}

} // namespace

XmlPtr<xmlDoc> parseXmlString(const std::string& content, const std::string& name)
{
    XmlPtr<xmlParserCtxt> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw platform::FileError(name + ": out of memory");
    Refusal refusal;
    ctxt->_private = &refusal;
    ctxt->sax->entityDecl = onEntityDecl;
    ctxt->sax->unparsedEntityDecl = onUnparsedEntityDecl;
    ctxt->sax->getEntity = onGetEntity;
    ctxt->sax->getParameterEntity = onGetParameterEntity;
    XmlPtr<xmlDoc> doc(xmlCtxtReadMemory(ctxt.get(), content.data(), static_cast<int>(content.size()), nullptr, nullptr,
                                         PARSE_OPTIONS));
    if (!refusal.reason.empty())
        throw platform::FileError(name + ": line " + std::to_string(refusal.line) + ": " + refusal.reason);
    if (!doc || !xmlDocGetRootElement(doc.get())) throw platform::FileError(errorText(ctxt.get(), name));
    return doc;
}

std::optional<std::string> wellFormedProblem(std::string_view text)
{
    // Import asks this of every JSON or XML file its values change, files of hundreds of kilobytes: the document is
    // only parsed, no tree is built. The same options and the same refusal of entities apply as in parseXmlString.
    XmlPtr<xmlParserCtxt> ctxt(xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
    if (!ctxt || !ctxt->sax) return std::string("out of memory");
    xmlSAXHandler* sax = ctxt->sax;
    std::memset(sax, 0, sizeof(*sax));
    sax->initialized = XML_SAX2_MAGIC;
    sax->entityDecl = onEntityDecl;
    sax->unparsedEntityDecl = onUnparsedEntityDecl;
    sax->getEntity = onGetEntity;
    sax->getParameterEntity = onGetParameterEntity;
    xmlCtxtUseOptions(ctxt.get(), PARSE_OPTIONS);
    Refusal refusal;
    ctxt->_private = &refusal;
    xmlParseDocument(ctxt.get());
    const XmlPtr<xmlDoc> unused(ctxt->myDoc); // none is built without the tree handlers; freed if one were
    ctxt->myDoc = nullptr;
    if (!refusal.reason.empty()) return "line " + std::to_string(refusal.line) + ": " + refusal.reason;
    if (ctxt->wellFormed) return std::nullopt;
    // The message begins with the name given, "", and ": ".
    return errorText(ctxt.get(), std::string()).substr(2);
}

XmlPtr<xmlDoc> parseXmlFile(const std::string& path, const std::string& shown)
{
    const std::string& name = shown.empty() ? path : shown;
    std::string bytes;
    if (!platform::readFileBytes(path, bytes)) throw platform::FileError(name + ": file not found or unreadable");
    return parseXmlString(bytes, name);
}

std::string nodeText(const xmlNode* node)
{
    std::string value;
    if (!node) return value;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            value += text(child->content);
    }
    return value;
}

std::string attribute(const xmlNode* node, const char* name, bool* present)
{
    XmlPtr<xmlChar> value(node ? xmlGetNoNsProp(node, xml(name)) : nullptr);
    if (present) *present = value != nullptr;
    return value ? std::string(text(value.get())) : std::string();
}

bool hasName(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(text(node->name), name) == 0;
}

std::vector<xmlNode*> childElements(const xmlNode* node, const char* name)
{
    std::vector<xmlNode*> children;
    if (!node) return children;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && (!name || hasName(child, name))) children.push_back(child);
    }
    return children;
}

xmlNode* firstChild(const xmlNode* node, const char* name, const char* attr, const std::string& value)
{
    if (!node) return nullptr;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (!hasName(child, name)) continue;
        if (!attr) return child;
        bool present = false;
        if (attribute(child, attr, &present) == value && present) return child;
    }
    return nullptr;
}

std::vector<xmlNode*> elementsAtPath(xmlNode* from, const std::vector<const char*>& path)
{
    std::vector<xmlNode*> level{from};
    for (const char* step : path) {
        std::vector<xmlNode*> next;
        for (xmlNode* node : level) {
            for (xmlNode* child : childElements(node, step))
                next.push_back(child);
        }
        level = std::move(next);
    }
    return level;
}

bool setText(xmlNode* node, const std::string& value)
{
    if (!text_util::isXmlText(value)) return false;
    xmlNode* child = node->children;
    while (child) {
        xmlNode* next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    if (!value.empty()) {
        xmlNode* content = xmlNewDocTextLen(node->doc, xml(value.c_str()), static_cast<int>(value.size()));
        xmlAddChild(node, content);
    }
    return true;
}

void indentTree(xmlNode* root)
{
    if (root) indentElement(root, 0);
}

std::string serialise(xmlDoc* doc)
{
    XmlPtr<xmlBuffer> buffer(xmlBufferCreate());
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL);
    if (!save) throw platform::FileError("XML document: cannot be serialised");
    const long written = xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    if (written < 0) throw platform::FileError("XML document: cannot be serialised");
    return std::string(text(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

void writeIndentedXml(xmlDoc* doc, const std::string& path, const std::string& shown, bool owner_only)
{
    indentTree(xmlDocGetRootElement(doc));
    try {
        text_files::writeTextFile(path, serialise(doc),
                                  owner_only ? platform::FileAccess::OwnerOnly : platform::FileAccess::Kept);
    } catch (const platform::FileError& failure) {
        const std::string message = failure.what();
        if (shown.empty() || message.rfind(path, 0) != 0) throw;
        throw platform::FileError(shown + message.substr(path.size()));
    }
}

} // namespace xml_util
