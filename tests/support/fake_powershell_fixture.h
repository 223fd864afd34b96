// fake_powershell_fixture.h: a GoogleTest fixture with the stand-in powershell.exe first on the PATH in each test.
#pragma once

#include "fake_powershell.h"

#include <gtest/gtest.h>

#include <memory>

// Fixture, plus the stand-in during each test; the test skips where the stand-in cannot run.
template <class Fixture> class WithFakePowerShell : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
        if (!FakePowerShell::available()) GTEST_SKIP() << "the stand-in powershell.exe needs a POSIX shell";
        fake = std::make_unique<FakePowerShell>();
    }
    void TearDown() override
    {
        fake.reset();
        Fixture::TearDown();
    }

    std::unique_ptr<FakePowerShell> fake;
};
