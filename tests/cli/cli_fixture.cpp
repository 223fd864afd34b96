// cli_fixture.cpp: the command's tests' application folder and runs of the command.
#include "cli_fixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
constexpr uid_t NOBODY = 65534;
#endif

} // namespace

void CliTest::SetUp()
{
    base = freshTestFolder("tarvik_cli");
    app = base / "app";
    std::filesystem::create_directories(app / "powershell_scripts");
    const std::filesystem::path resources = TARVIK_RESOURCES_DIR;
    std::filesystem::copy_file(resources / "app_data.xml", app / "app_data.xml");
    std::filesystem::copy_file(resources / "configurations.xml", app / "configurations.xml");
    // The command's application folder is the folder of its executable: each test gets its own, linked (or, across
    // file systems, copied) into its application folder.
    const std::filesystem::path built = TARVIK_CLI_EXE;
    cli = app / built.filename();
#ifdef _WIN32
    // Windows refuses to remove a link to a program that runs elsewhere (the other tests run the built one).
    std::filesystem::copy_file(built, cli);
#else
    std::error_code error;
    std::filesystem::create_hard_link(built, cli, error);
    if (error) std::filesystem::copy_file(built, cli);
#endif
}

void CliTest::TearDown()
{
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

void CliTest::storeSetting(const std::string& name, const std::string& value) const
{
    std::string config = readFile(configPath());
    const std::string open = "name=\"" + name + "\">";
    const std::size_t from = config.find(open) + open.size();
    config.replace(from, config.find("</", from) - from, value);
    writeFile(configPath(), config);
}

CliResult CliTest::run(const std::vector<std::string>& args) const
{
    return runIn(app, args);
}

ProgramStart CliTest::commandStart(const std::filesystem::path& folder_path, const std::vector<std::string>& args) const
{
    ProgramStart start;
    start.arguments = {utf8(cli)};
    start.arguments.insert(start.arguments.end(), args.begin(), args.end());
    start.folder = folder_path;
    start.out = base / "stdout.txt";
    start.err = base / "stderr.txt";
    start.environment = environment;
#ifndef _WIN32
    start.file_size_limit = file_size_limit;
    // Without administrator rights: as the user nobody, with a home of its own in the test's folder.
    if (run_as_nobody) {
        start.user = NOBODY;
        start.environment.emplace_back("HOME", (base / "home").string());
    }
#endif
    return start;
}

CliResult CliTest::runIn(const std::filesystem::path& folder_path, const std::vector<std::string>& args) const
{
    const ProgramStart start = commandStart(folder_path, args);
    CliResult result;
    result.code = runProgram(start);
#ifdef _WIN32
    // Windows programs print CR LF.
    result.out = withoutCarriageReturns(readFile(start.out));
    result.err = withoutCarriageReturns(readFile(start.err));
#else
    result.out = readFile(start.out);
    result.err = readFile(start.err);
#endif
    return result;
}

void CliTest::runAsNobody(const std::vector<std::filesystem::path>& also)
{
#ifdef _WIN32
    static_cast<void>(also);
    ADD_FAILURE() << "running as another user is not built for Windows";
#else
    std::filesystem::create_directories(base / "home");
    std::vector<std::filesystem::path> roots{base};
    roots.insert(roots.end(), also.begin(), also.end());
    for (const auto& root : roots) {
        EXPECT_EQ(lchown(root.c_str(), NOBODY, NOBODY), 0) << root;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            EXPECT_EQ(lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
    }
    run_as_nobody = true;
#endif
}

void DemoImportTest::SetUp()
{
    CliTest::SetUp();
    // The 2023.4 installation's values, into a copy of the 2025.1 one (whose files have byte-order marks and CR LF
    // line ends).
    const CliResult exported = run({"export", "--root", utf8(demoFolder() / "tarvik-2023.4"), "--version", "2023.4"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    target = base / "Tarvik Prüfung";
    std::filesystem::copy(demoFolder() / "tarvik-2025.1", target, std::filesystem::copy_options::recursive);
}

void makeBareInstallation(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "Tarvik WebAPI");
    writeFile(root / "Tarvik WebAPI" / "web.config", "<configuration />");
}
