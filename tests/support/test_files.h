// test_files.h: whole files as raw bytes, for the tests to set up and look at what the program read and wrote, and
// the text helpers that go with them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Raw bytes, no line-end conversion; "" when the file cannot be read.
std::string readFile(const std::filesystem::path& path);

// Raw bytes, no line-end conversion; the folders on the way are created.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Every file below folder with its bytes, by path relative to folder.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

// The lines of a text, each with its "\n" (the last one may lack it).
std::vector<std::string> linesOf(std::string_view text);

// The text with every CR LF as "\n" (a lone CR stays): what a Windows program printed or logged, as the tests expect
// it.
std::string withoutCarriageReturns(std::string_view text);

// A path as the programs take and print it: UTF-8 (string() would give the ANSI code page on Windows).
std::string utf8(const std::filesystem::path& path);
