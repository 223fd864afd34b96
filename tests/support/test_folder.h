// test_folder.h: the one way the tests make a scratch folder of their own, and the folders of the source tree that
// they read.
#pragma once

#include <filesystem>
#include <string>

// A fresh, empty folder in the system's temporary folder, named after name (with every character but letters and
// digits made "_") and a random number. The caller removes it.
std::filesystem::path freshFolder(std::string name);

// The same named after prefix and the running GoogleTest test, so that what a failed run leaves behind says whose it
// is (GoogleTest's tests only: the window tests use Qt Test).
std::filesystem::path freshTestFolder(const std::string& prefix);

// The demo installations of examples/demo (tarvik-2023.4, tarvik-2025.1).
std::filesystem::path demoFolder();
