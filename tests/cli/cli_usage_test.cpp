// Tests of the command's usage, help, refusals and failures that happen before any operation runs: none of them may
// leave a log file or touch configurations.xml.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using Args = std::vector<std::string>;

// One row for the three suites below that differ only in their command line: UsageErrors, Help and
// UnknownVersion. The args are what follows the program's name, so an empty list stands for a bare
// call.
struct ArgsCase
{
    // Becomes the last part of the GoogleTest name through caseName, so it has to be unique within
    // its suite and made of letters, digits and underscores only.
    const char* name;
    Args args;
};

// Generic over the row type, so that ArgsCase, BrokenCase and JsonErrorCase can share it; a new
// row type needs only a name member that converts to a string.
auto caseName = [](const auto& row) { return std::string(row.param.name); };

// Command lines refused for their form alone. The suite adds nothing to the fixture; it exists so
// that its rows get their own TEST_P body.
class UsageErrors : public CliTest, public ::testing::WithParamInterface<ArgsCase>
{
};

TEST_P(UsageErrors, PrintTheUsageOnStandardErrorAndExitTwo)
{
    // Taken before the run, because the last check compares the file byte for byte with what it
    // held then.
    const std::string config = readFile(configPath());
    const CliResult result = run(GetParam().args);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: tarvik-installer-cli"), std::string::npos) << result.err;
    // The "options:" heading belongs to the full help, so its absence tells the short synopsis
    // from the long text.
    EXPECT_EQ(result.err.find("options:"), std::string::npos) << "the synopsis only, not the whole help";
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(readFile(configPath()), config);
}

// Each row breaks one rule of the command line. The option given twice is spelled once with a
// space and once with "=", so both spellings must count as the same option. An empty value is
// refused in both forms as well: "--root" followed by an empty argument, and "--backup=" with
// nothing after the sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(ArgsCase{"no_command", {}}, ArgsCase{"unknown_command", {"frobnicate"}},
                      ArgsCase{"unknown_option", {"export", "--folder", "C:/x"}},
                      ArgsCase{"positional_argument", {"import", "C:/x"}},
                      ArgsCase{"missing_value", {"import", "--version", "2025.1", "--root"}},
                      ArgsCase{"option_twice", {"export", "--root", "a", "--root=b"}},
                      ArgsCase{"dry_run_on_export", {"export", "--dry-run"}},
                      ArgsCase{"flag_with_value", {"import", "--dry-run=yes"}},
                      ArgsCase{"versions_with_argument", {"versions", "2025.1"}},
                      ArgsCase{"check_all_with_value", {"check", "--all=yes"}},
                      ArgsCase{"check_empty_root", {"check", "--root", ""}}, ArgsCase{"catalogue_alone", {"catalogue"}},
                      ArgsCase{"catalogue_unknown", {"catalogue", "repair"}},
                      ArgsCase{"catalogue_check_root_without_version", {"catalogue", "check", "--root", "C:/x"}},
                      ArgsCase{"derive_without_name", {"catalogue", "derive", "--from", "2023.4", "--root", "C:/x"}},
                      ArgsCase{"backup_with_dry_run", {"import", "--dry-run", "--backup", "b"}},
                      ArgsCase{"backup_without_folder", {"import", "--backup="}},
                      ArgsCase{"restore_without_folder", {"restore", "--force"}},
                      ArgsCase{"restore_two_folders", {"restore", "a", "b"}},
                      ArgsCase{"restore_unknown_option", {"restore", "a", "--into", "b"}}),
    caseName);

// Requests for help, which succeed: unlike in UsageErrors the text goes to standard output,
// standard error stays empty and the exit code is 0.
class Help : public CliTest, public ::testing::WithParamInterface<ArgsCase>
{
};

TEST_P(Help, PrintsTheUsageOnStandardOutput)
{
    const std::string config = readFile(configPath());
    const CliResult result = run(GetParam().args);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    // A help flag standing alone asks for the overall help, whose usage line has the placeholder
    // COMMAND; otherwise the first argument is the command. So "/?" expects "COMMAND", while
    // "catalogue check --help" expects "catalogue". A new row with several arguments must
    // therefore start with its command.
    const std::string command = GetParam().args.size() > 1 ? GetParam().args.front() : "COMMAND";
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the usage line.
    EXPECT_EQ(result.out.rfind("usage: tarvik-installer-cli " + command, 0), 0U) << result.out;
    EXPECT_NE(result.out.find("\nExit codes: "), std::string::npos) << "each help lists its exit codes";
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(readFile(configPath()), config);
}

// Help wins over the options before it: "import --root C:/x -h" prints the help and imports
// nothing. For restore, which takes a folder as a plain argument, "/?" must still be read as a
// request for help and not as that folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, Help,
    ::testing::Values(ArgsCase{"long", {"--help"}}, ArgsCase{"short", {"-h"}}, ArgsCase{"export", {"export", "--help"}},
                      ArgsCase{"import_after_options", {"import", "--root", "C:/x", "-h"}},
                      ArgsCase{"import_dry_run", {"import", "--dry-run", "--help"}},
                      ArgsCase{"versions", {"versions", "--help"}}, ArgsCase{"check", {"check", "--all", "--help"}},
                      ArgsCase{"catalogue", {"catalogue", "--help"}},
                      ArgsCase{"catalogue_check", {"catalogue", "check", "--help"}},
                      ArgsCase{"catalogue_derive", {"catalogue", "derive", "-h"}},
                      ArgsCase{"restore", {"restore", "--help"}}, ArgsCase{"windows_style", {"/?"}},
                      ArgsCase{"restore_windows_style", {"restore", "/?"}}, ArgsCase{"iis", {"iis", "-h"}}),
    caseName);

// The overall help names every command's form and every exit code; --version the program's version.
TEST_F(CliTest, TheHelpAndTheVersionAnswer)
{
    // Samples of the overall help, each a fragment that has to appear word for word; rewording the
    // help means changing them here too.
    const CliResult help = run({"--help"});
    for (const std::string& part :
         {std::string("restore FOLDER [--root FOLDER] [--dry-run] [--force]"), std::string("--backup-under FOLDER"),
          std::string("130 "), std::string("--version")})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    const CliResult catalogue = run({"catalogue", "check", "--help"});
    EXPECT_NE(catalogue.out.find("of the application folder (the program's folder)"), std::string::npos);
    EXPECT_EQ(catalogue.out.find("current folder"), std::string::npos) << catalogue.out;

    const CliResult version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    // Compared whole, so the version output is exactly one line holding the version the build
    // passes in as a macro.
    EXPECT_EQ(version.out, std::string("tarvik-installer-cli ") + TARVIK_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

// Well-formed command lines that name a version missing from the catalogue. They share exit code 2
// with UsageErrors, but the catalogue has to be read before they can be refused.
class UnknownVersion : public CliTest, public ::testing::WithParamInterface<ArgsCase>
{
};

TEST_P(UnknownVersion, IsRefusedWithTheKnownVersions)
{
    const std::string config = readFile(configPath());
    const CliResult result = run(GetParam().args);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    // The exact text shows that no synopsis follows this error. It also repeats the fixture
    // catalogue's versions in order, as the two tests of the versions command do, so a version
    // added there changes all three.
    EXPECT_EQ(result.err, "error: the catalogue knows no version \"2099.1\"; known versions: 2023.4, 2024.2, 2025.1\n");
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(readFile(configPath()), config);
}

// The version is given in both spellings, and for derive through "--from", which must lead to the
// same message.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownVersion,
    ::testing::Values(ArgsCase{"export", {"export", "--root", "C:/x", "--version", "2099.1"}},
                      ArgsCase{"import", {"import", "--version=2099.1"}},
                      ArgsCase{"dry_run", {"import", "--dry-run", "--version", "2099.1"}},
                      ArgsCase{"check", {"check", "--version", "2099.1"}},
                      ArgsCase{"catalogue_check", {"catalogue", "check", "--version", "2099.1"}},
                      ArgsCase{"derive", {"catalogue", "derive", "--from", "2099.1", "--root", "C:/x", "--name", "N"}}),
    caseName);

// One row for a run that meets a damaged or absent file in the application folder. The command
// line itself is valid, so the failure can come only from that file.
struct BrokenCase
{
    const char* name;
    const char* file;    // the file that is broken
    const char* content; // its content; nullptr removes it
    Args args;
};

// Failures of the files the command reads, with exit code 1 where a bad command line gives 2.
class BrokenFiles : public CliTest, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenFiles, FailWithTheFileNameAndLeaveNoLog)
{
    const BrokenCase& c = GetParam();
    if (c.content) {
        writeFile(app / c.file, c.content);
    } else {
        std::filesystem::remove(app / c.file);
    }
    // Taken after the damage is done, so that the comparison at the end shows only what the run
    // itself changed, a new log file included.
    const auto before = snapshot(app);
    const CliResult result = run(c.args);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("error: ", 0), 0U) << result.err;
    // Only the prefix and the file's name are fixed; the wording of the reason may change without
    // breaking the rows.
    EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(app), before) << "no log file, nothing rewritten";
}

// Some rows give both "--root" and "--version" and still expect the configuration to be named: it
// is read even when the options supply these values. The configuration with a DOCTYPE declares the
// entity it uses, so it is well-formed XML, and the row expects a refusal instead of the expanded
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFiles,
    ::testing::Values(
        BrokenCase{"malformed_configuration", "configurations.xml", "<configurations><versions>", {"export"}},
        BrokenCase{"malformed_configuration_with_options",
                   "configurations.xml",
                   "<configurations><versions></configurations>",
                   {"import", "--root", "C:/x", "--version", "2025.1"}},
        BrokenCase{"missing_configuration", "configurations.xml", nullptr, {"import"}},
        BrokenCase{"entity_in_configuration",
                   "configurations.xml",
                   "<!DOCTYPE configurations [<!ENTITY x \"C:/x\">]>\n<configurations><folderpaths><folderpath "
                   "name=\"folderpath for import\">&x;</folderpath></folderpaths></configurations>",
                   {"import", "--root", "C:/x", "--version", "2025.1"}},
        BrokenCase{"entity_in_catalogue", "app_data.xml", "<app_data>\n&p;</app_data>", {"export"}},
        BrokenCase{"malformed_catalogue", "app_data.xml", "<app_data><version name=\"1\">", {"import", "--dry-run"}},
        BrokenCase{"missing_catalogue", "app_data.xml", nullptr, {"export", "--version", "2025.1"}},
        BrokenCase{"missing_catalogue_for_versions", "app_data.xml", nullptr, {"versions"}},
        BrokenCase{"missing_configuration_for_check", "configurations.xml", nullptr, {"check"}},
        BrokenCase{"malformed_catalogue_for_check", "app_data.xml", "<app_data>", {"check", "--version", "2025.1"}},
        BrokenCase{"missing_catalogue_for_catalogue_check", "app_data.xml", nullptr, {"catalogue", "check"}},
        BrokenCase{"malformed_configuration_for_catalogue_check",
                   "configurations.xml",
                   "<configurations><parameters>",
                   {"catalogue", "check", "--version", "2025.1"}},
        BrokenCase{"malformed_catalogue_for_derive",
                   "app_data.xml",
                   "<app_data><version name=\"2023.4\">",
                   {"catalogue", "derive", "--from", "2023.4", "--root", ".", "--name", "N"}}),
    caseName);

// The whole output is compared: one version a line, in the catalogue's order, with nothing before
// or after.
TEST_F(CliTest, VersionsListsTheCatalogueInOrder)
{
    const CliResult result = run({"versions"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "2023.4\n2024.2\n2025.1\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(CliTest, VersionsJson)
{
    const CliResult result = run({"versions", "--json"});
    EXPECT_EQ(result.code, 0);
    // Both sides are parsed, so spacing and the order of keys do not matter, while an extra or
    // missing key, or another order of the versions, fails.
    EXPECT_EQ(
        nlohmann::json::parse(result.out),
        nlohmann::json::parse(R"({"format": 2, "command": "versions", "versions": ["2023.4", "2024.2", "2025.1"]})"));
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

// One row for an error reported under "--json": the expected exit code and a fragment of the
// message, not all of it.
struct JsonErrorCase
{
    const char* name;
    Args args;
    int code;
    const char* message;
};

// Covers both kinds of failure, a refused command line (2) and an unreadable file (1), since both
// must yield a JSON document.
class JsonErrors : public CliTest, public ::testing::WithParamInterface<JsonErrorCase>
{
};

// A caller that reads only standard output learns why, in the same words as standard error.
TEST_P(JsonErrors, StandOnBothStreams)
{
    const JsonErrorCase& c = GetParam();
    writeFile(app / "app_data.xml.broken", "<app_data><version name=\"1\">");
    // The broken catalogue replaces the good one for this row only; in the others it stays beside
    // it under its own name. The row is picked by its name, so renaming it in the table without
    // changing this line would let "versions" succeed.
    if (std::string(c.name) == "malformed_catalogue")
        std::filesystem::rename(app / "app_data.xml.broken", app / "app_data.xml");
    const CliResult result = run(c.args);
    EXPECT_EQ(result.code, c.code);
    // Parsing without exceptions gives a discarded value for bad input, which is not an object, so
    // the next check stops the test and shows the raw output.
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << result.out;
    EXPECT_EQ(document.at("format"), 2);
    EXPECT_EQ(document.at("exit_code"), c.code);
    // The command is null exactly when the line starts with "--json", as no command was given
    // then; otherwise the document has to name one.
    EXPECT_EQ(document.at("command").is_null(), c.args.front() == "--json") << document;
    const std::string message = document.at("error");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // Ties the two streams together: standard error must begin with the very message from the
    // document. Only the beginning is compared, which leaves room for the synopsis after a usage
    // error.
    EXPECT_EQ(result.err.rfind("error: " + message + "\n", 0), 0U) << result.err;
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

// In "check --root --json" the option after "--root" is not swallowed as its value: the value
// counts as missing, and "--json" still takes effect, or there would be no document to parse. The
// last row shows the same with "--version" in that place.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonErrors,
    ::testing::Values(
        JsonErrorCase{"unknown_option", {"export", "--json", "--folder", "C:/x"}, 2, "unknown option \"--folder\""},
        JsonErrorCase{"unknown_version", {"import", "--version", "2099.1", "--json"}, 2, "knows no version \"2099.1\""},
        JsonErrorCase{"iis_without_site", {"iis", "--pool", "P", "--json"}, 2, "--site NAME is required"},
        JsonErrorCase{"malformed_catalogue", {"versions", "--json"}, 1, "app_data.xml"},
        JsonErrorCase{"json_alone", {"--json"}, 2, "no command given"},
        JsonErrorCase{"catalogue_alone", {"catalogue", "--json"}, 2, "catalogue needs \"check\" or \"derive\""},
        JsonErrorCase{"derive_without_root",
                      {"catalogue", "derive", "--from", "2023.4", "--json"},
                      2,
                      "--root FOLDER is required"},
        JsonErrorCase{"check_root_without_value", {"check", "--root", "--json"}, 2, "--root needs a value"},
        JsonErrorCase{
            "root_before_an_option", {"check", "--root", "--version", "2025.1", "--json"}, 2, "--root needs a value"}),
    caseName);

} // namespace
