// PowerShell 7 for the tests that run the generated scripts: it is there and the program's process layer starts it.
#include "platform_process.h"
#include "powershell7.h"
#include "process_util.h"

#include <gtest/gtest.h>

TEST(PowerShell7, StartsThroughTheProcessLayerAndReturnsItsExitCode)
{
    std::string reason;
    const std::string pwsh = powershell7::pwshPath(&reason);
    if (pwsh.empty()) GTEST_SKIP() << reason;
    EXPECT_EQ(platform::runProcess(pwsh, {"-NoProfile", "-NonInteractive", "-c",
                                          "if ($PSVersionTable.PSVersion.Major -ge 7) { exit 7 } else { exit 1 }"}),
              7);
}
