// json_text.cpp: JSON in the tests, read and written with nlohmann-json.
#include "json_text.h"

std::string jsonQuote(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump();
}
