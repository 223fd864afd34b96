// database_list_fuzz.cpp: the database list document. The records read from any document are written in the
// written form, which reads back as the same records and writes again as the same text.
#include "fuzz_support.h"

#include "database_parameter_manager.h"
#include "installer_utils.h"
#include "platform_files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dpm = database_parameter_manager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    dpm::DatabasesList records;
    try {
        records = dpm::parseDatabasesList(input);
    } catch (const platform::FileError&) {
        return 0;
    }
    std::string written;
    dpm::DatabasesList again;
    try {
        written = dpm::createTreeFromDatabasesList(records);
        again = dpm::parseDatabasesList(written);
    } catch (const platform::FileError& error) {
        fuzz::require(false,
                      std::string("records read from a document cannot be written and read back: ") + error.what());
    }
    fuzz::require(again == records, "the written form does not read back as the same records");
    fuzz::require(dpm::createTreeFromDatabasesList(again) == written, "writing the records again gives another text");
    fuzz::require(written.empty() || written.back() != '\n', "the written form ends with a line end");
    return 0;
}
