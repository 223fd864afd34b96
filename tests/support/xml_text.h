// xml_text.h: text put into XML that the tests write by hand.
#pragma once

#include <string>

// The text as element content or an attribute value: the markup characters and the carriage return (which a reader
// would turn into a line feed) as references.
std::string xmlEscaped(const std::string& text);
