// generate_installation.cpp: writes a synthetic installation pair for trying export and import by hand.
#include "synthetic_installation.h"

#include <cstdlib>
#include <iostream>
#include <string>

// Arguments are read by position, so a later size can be given only together with those before it;
// sizes left out keep the defaults of Shape. The exit status is 2 for a wrong argument count and 1
// when generation throws.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::cerr << "usage: generate_installation FOLDER [PARAMETERS [FILES [FILE_KIB]]]\n"
                     "  defaults: 2000 parameters over 200 files of 250 KiB\n";
        return 2;
    }
    synthetic_installation::Shape shape;
    if (argc > 2) shape.parameters = std::strtoul(argv[2], nullptr, 10);
    // strtoul yields 0 for text that is no number, and generate rejects 0 files by throwing.
    if (argc > 3) shape.files = std::strtoul(argv[3], nullptr, 10);
    if (argc > 4) shape.file_kib = std::strtoul(argv[4], nullptr, 10);
    try {
        synthetic_installation::generate(argv[1], shape);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    std::cout << "Wrote " << shape.parameters << " parameters over " << shape.files << " files of " << shape.file_kib
              << " KiB below " << argv[1] << " (application folder: " << argv[1] << "/app)\n";
    return 0;
}
