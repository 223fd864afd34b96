// json_text.h: JSON in the tests, read and written with nlohmann-json.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// A JSON string literal of UTF-8 text.
std::string jsonQuote(std::string_view text);
